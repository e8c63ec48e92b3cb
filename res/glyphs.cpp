#include "glyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>
#include <numbers>

namespace art {
namespace {

constexpr double kGrid = 32.0;

const QColor kGreen(38, 150, 72);
const QColor kBlue(18, 98, 214);
const QColor kOrange(236, 146, 30);
const QColor kRed(214, 42, 36);

// Every glyph shares one treatment: a top-lit vertical gradient of its colour and a thin
// darker outline, so that the set reads as one family at 1x.
void fillShape(QPainter& painter, const QPainterPath& shape, const QColor& colour) {
  const QRectF bounds = shape.boundingRect();
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
  gradient.setColorAt(0.0, colour.lighter(145));
  gradient.setColorAt(0.55, colour);
  gradient.setColorAt(1.0, colour.darker(125));
  painter.setBrush(gradient);
  painter.setPen(QPen(colour.darker(170), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(shape);
}

// Maps the 32 px design grid onto `box`; pen widths scale with it as well.
void enterGrid(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.translate(box.topLeft());
  painter.scale(box.width() / kGrid, box.height() / kGrid);
}

QPainterPath gearPath(QPointF centre, double outer, double root, double hole, int teeth,
                      double phase) {
  QPainterPath path;
  const double step = 2 * std::numbers::pi / teeth;
  for (int tooth = 0; tooth < teeth; ++tooth) {
    // A tooth narrows towards its tip so the wheel reads as a gear rather than a star.
    const double start = phase + tooth * step;
    const double angles[] = {start, start + step * 0.18, start + step * 0.42, start + step * 0.6};
    const double radii[] = {root, outer, outer, root};
    for (int i = 0; i < 4; ++i) {
      const QPointF point(centre.x() + radii[i] * std::cos(angles[i]),
                          centre.y() + radii[i] * std::sin(angles[i]));
      if (tooth == 0 && i == 0)
        path.moveTo(point);
      else
        path.lineTo(point);
    }
  }
  path.closeSubpath();
  path.addEllipse(centre, hole, hole);
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

}  // namespace

void paintArrowGlyph(QPainter& painter, const QRectF& box, bool right) {
  enterGrid(painter, box);
  if (!right) {
    painter.translate(kGrid, 0);
    painter.scale(-1, 1);
  }
  QPainterPath arrow;
  arrow.moveTo(3.5, 11.5);
  arrow.lineTo(16.5, 11.5);
  arrow.lineTo(16.5, 4.5);
  arrow.lineTo(29.0, 16.0);
  arrow.lineTo(16.5, 27.5);
  arrow.lineTo(16.5, 20.5);
  arrow.lineTo(3.5, 20.5);
  arrow.closeSubpath();
  fillShape(painter, arrow, kGreen);
  painter.restore();
}

void paintGearsGlyph(QPainter& painter, const QRectF& box) {
  enterGrid(painter, box);
  fillShape(painter, gearPath({12.5, 12.5}, 11.5, 8.6, 3.6, 9, 0.1), kBlue);
  fillShape(painter, gearPath({23.0, 23.0}, 8.3, 6.0, 2.4, 7, 0.45), kOrange);
  painter.restore();
}

void paintQuestionGlyph(QPainter& painter, const QRectF& box) {
  enterGrid(painter, box);
  QPainterPath badge;
  badge.addEllipse(QPointF(16, 16), 13.5, 13.5);
  fillShape(painter, badge, kBlue);
  // Drawn as strokes, not text, so the mark sits exactly in the middle at every size.
  QPainterPath hook;
  hook.moveTo(11.6, 12.4);
  hook.cubicTo(11.6, 6.4, 20.8, 6.4, 20.8, 11.8);
  hook.cubicTo(20.8, 15.6, 16.0, 15.6, 16.0, 19.4);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(hook);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(16.0, 24.2), 2.1, 2.1);
  painter.restore();
}

void paintCrossGlyph(QPainter& painter, const QRectF& box) {
  enterGrid(painter, box);
  QPainterPath strokes;
  strokes.moveTo(7, 7);
  strokes.lineTo(25, 25);
  strokes.moveTo(25, 7);
  strokes.lineTo(7, 25);
  QPainterPathStroker stroker;
  stroker.setWidth(7.0);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  fillShape(painter, stroker.createStroke(strokes).simplified(), kRed);
  painter.restore();
}

void paintStopGlyph(QPainter& painter, const QRectF& box) {
  enterGrid(painter, box);
  QPainterPath square;
  square.addRoundedRect(QRectF(5.5, 5.5, 21, 21), 3.5, 3.5);
  fillShape(painter, square, kRed);
  painter.restore();
}

// The mark's shapes on the design grid, shared by the painted and the SVG mark.
namespace logo {
const QRectF kTile(1, 1, 30, 30);
constexpr double kTileRadius = 7;
const QColor kTileTop(44, 128, 240);
const QColor kTileBottom(0, 52, 170);
const QColor kRim(255, 255, 255, 90);
constexpr double kRimWidth = 0.8;
const QColor kCells(170, 206, 255);
constexpr double kCellLineWidth = 1.6;
const QPointF kCentre(15.5, 15.0);
constexpr double kRadius = 8.6;
constexpr double kRingWidth = 3.4;
constexpr double kTailWidth = 3.8;
// Unlike a lens's handle, the tail starts inside the bowl and crosses its rim.
constexpr double kDiagonal = kRadius * std::numbers::sqrt2 / 2;
const QPointF kTailStart = kCentre + QPointF(kDiagonal * 0.45, kDiagonal * 0.45);
const QPointF kTailEnd = kCentre + QPointF(kDiagonal * 1.75, kDiagonal * 1.75);
}  // namespace logo

void paintLogoMark(QPainter& painter, const QRectF& box) {
  using namespace logo;
  const bool detailed = box.width() >= 32;
  enterGrid(painter, box);
  QPainterPath tile;
  tile.addRoundedRect(kTile, kTileRadius, kTileRadius);
  QLinearGradient depth(0, kTile.top(), 0, kTile.bottom());
  depth.setColorAt(0.0, kTileTop);
  depth.setColorAt(1.0, kTileBottom);
  painter.setBrush(depth);
  // A light rim keeps the tile apart from a dark blue background such as the banner's.
  painter.setPen(QPen(kRim, kRimWidth));
  painter.drawPath(tile);

  if (detailed) {
    // The bowl of the Q cut into quarters: the cells of a worksheet.
    painter.setPen(QPen(kCells, kCellLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(kCentre.x() - kRadius, kCentre.y()),
                     QPointF(kCentre.x() + kRadius, kCentre.y()));
    painter.drawLine(QPointF(kCentre.x(), kCentre.y() - kRadius),
                     QPointF(kCentre.x(), kCentre.y() + kRadius));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, detailed ? kRingWidth : 4.0));
  painter.drawEllipse(kCentre, kRadius, kRadius);
  painter.setPen(QPen(Qt::white, detailed ? kTailWidth : 4.2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(kTailStart, kTailEnd);
  painter.restore();
}

QByteArray logoMarkSvg(int side) {
  using namespace logo;
  const auto number = [](double value) { return QByteArray::number(value, 'g', 6); };
  const auto colour = [](const QColor& c) { return c.name(QColor::HexRgb).toLatin1(); };
  const auto opacity = [&](const QColor& c) { return number(c.alphaF()); };
  QByteArray svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(side) +
         "\" height=\"" + QByteArray::number(side) + "\" viewBox=\"0 0 " + number(kGrid) + " " +
         number(kGrid) + "\">\n";
  svg += "  <defs>\n    <linearGradient id=\"depth\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" +
         number(kTile.top()) + "\" x2=\"0\" y2=\"" + number(kTile.bottom()) + "\">\n";
  svg += "      <stop offset=\"0\" stop-color=\"" + colour(kTileTop) + "\"/>\n";
  svg += "      <stop offset=\"1\" stop-color=\"" + colour(kTileBottom) + "\"/>\n";
  svg += "    </linearGradient>\n  </defs>\n";
  svg += "  <rect x=\"" + number(kTile.left()) + "\" y=\"" + number(kTile.top()) + "\" width=\"" +
         number(kTile.width()) + "\" height=\"" + number(kTile.height()) + "\" rx=\"" +
         number(kTileRadius) + "\" fill=\"url(#depth)\" stroke=\"" + colour(kRim) +
         "\" stroke-opacity=\"" + opacity(kRim) + "\" stroke-width=\"" + number(kRimWidth) +
         "\"/>\n";
  svg += "  <path d=\"M" + number(kCentre.x() - kRadius) + " " + number(kCentre.y()) + "H" +
         number(kCentre.x() + kRadius) + "M" + number(kCentre.x()) + " " +
         number(kCentre.y() - kRadius) + "V" + number(kCentre.y() + kRadius) +
         "\" fill=\"none\" stroke=\"" + colour(kCells) + "\" stroke-width=\"" +
         number(kCellLineWidth) + "\"/>\n";
  svg += "  <circle cx=\"" + number(kCentre.x()) + "\" cy=\"" + number(kCentre.y()) + "\" r=\"" +
         number(kRadius) + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" +
         number(kRingWidth) + "\"/>\n";
  svg += "  <line x1=\"" + number(kTailStart.x()) + "\" y1=\"" + number(kTailStart.y()) +
         "\" x2=\"" + number(kTailEnd.x()) + "\" y2=\"" + number(kTailEnd.y()) +
         "\" stroke=\"#ffffff\" stroke-width=\"" + number(kTailWidth) + "\"/>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace art
