// quarrix-make-images: paints every picture the window shows and writes them as PNG files
// into the folder named on the command line, where the build embeds them as resources.
// Nothing here depends on the time or the machine beyond the installed fonts, so the same
// sources always give the same files.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

#include "glyphs.h"

namespace {

const QColor kPanel(240, 247, 255);
const QColor kCaption(18, 42, 98);
const QSize kButtonSize(70, 61);
const QSize kLogoButtonSize(73, 66);
constexpr int kGlyphSize = 32;

enum class Look { Normal, Pressed, Disabled };

using Glyph = std::function<void(QPainter&, const QRectF&)>;

QImage blank(QSize size, const QColor& fill) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

QFont face(const char* family, int pixelSize, QFont::Weight weight) {
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

void beginPainting(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The bevelled pale blue plate every button sits on. A pressed plate is darker and lit from
// below, so it reads as pushed into the panel.
void paintFrame(QPainter& painter, QSize size, Look look) {
  const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
  QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
  QColor border(146, 178, 222);
  if (look == Look::Pressed) {
    fill.setColorAt(0.0, QColor(196, 215, 242));
    fill.setColorAt(1.0, QColor(214, 229, 249));
    border = QColor(104, 140, 196);
  } else if (look == Look::Disabled) {
    // Flat and nearly grey: nothing on a disabled button should look live.
    fill.setColorAt(0.0, QColor(250, 252, 255));
    fill.setColorAt(1.0, QColor(230, 236, 245));
    border = QColor(182, 192, 210);
  } else {
    fill.setColorAt(0.0, QColor(255, 255, 255));
    fill.setColorAt(0.5, QColor(240, 246, 255));
    fill.setColorAt(1.0, QColor(218, 232, 250));
  }
  painter.setPen(QPen(border, 1.0));
  painter.setBrush(fill);
  painter.drawRoundedRect(plate, 5, 5);

  // One-pixel bevel just inside the border: a highlight on top for a raised plate, a shadow
  // on top for a pressed one.
  const QRectF inner = plate.adjusted(1, 1, -1, -1);
  QPainterPath lit;
  lit.moveTo(inner.left(), inner.bottom() - 4);
  lit.lineTo(inner.left(), inner.top() + 4);
  lit.quadTo(inner.topLeft(), QPointF(inner.left() + 4, inner.top()));
  lit.lineTo(inner.right() - 4, inner.top());
  painter.setBrush(Qt::NoBrush);
  painter.setPen(
      QPen(look == Look::Pressed ? QColor(60, 90, 140, 90) : QColor(255, 255, 255, 230), 1.0));
  painter.drawPath(lit);
  if (look == Look::Normal) {
    QPainterPath shade;
    shade.moveTo(inner.left() + 4, inner.bottom());
    shade.lineTo(inner.right() - 4, inner.bottom());
    shade.quadTo(inner.bottomRight(), QPointF(inner.right(), inner.bottom() - 4));
    shade.lineTo(inner.right(), inner.top() + 4);
    painter.setPen(QPen(QColor(120, 150, 200, 70), 1.0));
    painter.drawPath(shade);
  }
}

// A disabled button keeps its shapes but loses all colour and half its contrast.
void fadeToGrey(QImage& layer) {
  for (int y = 0; y < layer.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      const int alpha = qAlpha(line[x]);
      if (alpha == 0) continue;
      // The pixels are premultiplied, so white is `alpha`: move 45% of the way towards it.
      const int grey = qGray(line[x]);
      const int pale = grey + (alpha - grey) * 45 / 100;
      line[x] = qRgba(pale, pale, pale, alpha);
    }
  }
}

// A button: frame, glyph centred near the top, caption word below. Glyph and caption are
// painted on their own layer so that pressing and disabling change them as one picture.
QImage button(QSize size, int glyphSize, const Glyph& glyph, const QString& caption, Look look) {
  QImage content = blank(size, Qt::transparent);
  {
    QPainter painter(&content);
    beginPainting(painter);
    const double left = (size.width() - glyphSize) / 2.0;
    glyph(painter, QRectF(left, 5, glyphSize, glyphSize));
    painter.setFont(face("Liberation Sans", 11, QFont::Bold));
    painter.setPen(kCaption);
    painter.drawText(QRect(0, size.height() - 22, size.width(), 16),
                     Qt::AlignHCenter | Qt::AlignVCenter, caption);
  }
  if (look == Look::Disabled) fadeToGrey(content);
  if (look == Look::Pressed) {
    QPainter painter(&content);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(content.rect(), QColor(0, 20, 60, 40));
  }

  QImage image = blank(size, kPanel);
  QPainter painter(&image);
  beginPainting(painter);
  paintFrame(painter, size, look);
  painter.drawImage(QPoint(0, look == Look::Pressed ? 1 : 0), content);
  return image;
}

// The large pale arrow between the window's two panels: a hint, not a control, so it stays
// close to the panel colour.
QImage bigArrow() {
  QImage image = blank(QSize(70, 155), kPanel);
  QPainter painter(&image);
  beginPainting(painter);
  QPainterPath arrow;
  arrow.moveTo(5.5, 56.5);
  arrow.lineTo(33.5, 56.5);
  arrow.lineTo(33.5, 22.5);
  arrow.lineTo(65.0, 77.5);
  arrow.lineTo(33.5, 132.5);
  arrow.lineTo(33.5, 98.5);
  arrow.lineTo(5.5, 98.5);
  arrow.closeSubpath();
  QLinearGradient fill(0, 22, 0, 133);
  fill.setColorAt(0.0, QColor(224, 236, 252));
  fill.setColorAt(1.0, QColor(190, 212, 244));
  painter.setBrush(fill);
  painter.setPen(QPen(QColor(168, 194, 234), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  painter.drawPath(arrow);
  return image;
}

QImage banner() {
  const QSize size(627, 89);
  QImage image = blank(size, kPanel);
  QPainter painter(&image);
  beginPainting(painter);
  QLinearGradient sky(0, 0, size.width(), 0);
  sky.setColorAt(0.0, QColor(0, 50, 164));
  sky.setColorAt(1.0, QColor(34, 112, 226));
  painter.fillRect(image.rect(), sky);

  // A faint worksheet grid on the right, fading out towards the title.
  QRadialGradient glow(QPointF(size.width(), size.height() / 2.0), 330);
  glow.setColorAt(0.0, QColor(255, 255, 255, 58));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  painter.setPen(QPen(QBrush(glow), 1.0));
  for (int x = 300; x < size.width(); x += 28)
    painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, size.height()));
  for (int y = 8; y < size.height(); y += 16)
    painter.drawLine(QPointF(300, y + 0.5), QPointF(size.width(), y + 0.5));

  // The window's logo button stands on the left (30..103 px across), so the title starts
  // right of it.
  painter.setPen(Qt::white);
  painter.setFont(face("Liberation Sans", 36, QFont::Bold));
  painter.drawText(QPointF(124, 48), QStringLiteral("Quarrix"));
  painter.setPen(QColor(206, 224, 255));
  painter.setFont(face("Liberation Sans", 14, QFont::Normal));
  painter.drawText(QPointF(126, 70), QStringLiteral("Excel worksheets into MySQL tables"));

  painter.setPen(QColor(0, 36, 120));
  painter.drawLine(QPointF(0, size.height() - 0.5), QPointF(size.width(), size.height() - 0.5));
  return image;
}

QImage logoOnly(int side) {
  QImage image = blank(QSize(side, side), Qt::transparent);
  QPainter painter(&image);
  beginPainting(painter);
  art::paintLogoMark(painter, QRectF(0, 0, side, side));
  return image;
}

bool save(const QDir& folder, const QString& name, const QImage& image) {
  const QString path = folder.filePath(name);
  const bool opaque = !image.hasAlphaChannel() || image.pixelColor(0, 0).alpha() == 255;
  const QImage stored =
      image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  if (stored.save(path, "PNG")) return true;
  std::fprintf(stderr, "quarrix-make-images: cannot write %s\n", qPrintable(path));
  return false;
}

bool saveText(const QDir& folder, const QString& name, const QByteArray& text) {
  const QString path = folder.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush())
    return true;
  std::fprintf(stderr, "quarrix-make-images: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrix-make-images <output folder>\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "quarrix-make-images: cannot create %s\n", argv[1]);
    return 1;
  }

  const auto arrow = [](bool right) {
    return [right](QPainter& painter, const QRectF& box) {
      art::paintArrowGlyph(painter, box, right);
    };
  };
  struct ButtonArt {
    int normalId;
    int pressedId;
    Glyph glyph;
    QString caption;
  };
  const ButtonArt buttons[] = {
      {18, 19, arrow(true), QStringLiteral("Next")},
      {20, 21, art::paintGearsGlyph, QStringLiteral("Convert")},
      {24, 25, art::paintQuestionGlyph, QStringLiteral("Help")},
      {26, 27, art::paintCrossGlyph, QStringLiteral("Exit")},
      {29, 30, arrow(false), QStringLiteral("Back")},
      {31, 32, art::paintStopGlyph, QStringLiteral("Stop")},
  };

  bool ok = true;
  const auto write = [&](const QString& name, const QImage& image) {
    ok = save(folder, name, image) && ok;
  };
  const auto byId = [](int id) { return QStringLiteral("%1.png").arg(id); };
  for (const ButtonArt& art : buttons) {
    write(byId(art.normalId),
          button(kButtonSize, kGlyphSize, art.glyph, art.caption, Look::Normal));
    write(byId(art.pressedId),
          button(kButtonSize, kGlyphSize, art.glyph, art.caption, Look::Pressed));
  }
  write(byId(28), button(kButtonSize, kGlyphSize, art::paintGearsGlyph, QStringLiteral("Convert"),
                         Look::Disabled));
  write(byId(22), bigArrow());
  write(byId(23), banner());
  const QString brand = QStringLiteral("Quarrix");
  write(byId(33), button(kLogoButtonSize, 36, art::paintLogoMark, brand, Look::Normal));
  write(byId(34), button(kLogoButtonSize, 36, art::paintLogoMark, brand, Look::Pressed));
  write(byId(35), logoOnly(97));
  write(QStringLiteral("icon.png"), logoOnly(256));
  for (int side : {16, 24, 32, 48, 64, 128, 256})
    write(QStringLiteral("icon_%1.png").arg(side), logoOnly(side));
  // The scalable icon of the desktop's icon theme; not embedded.
  ok = saveText(folder, QStringLiteral("icon.svg"), art::logoMarkSvg(256)) && ok;
  return ok ? 0 : 1;
}
