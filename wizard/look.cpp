#include "wizard/look.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace wizard {
namespace {

// Liberation Sans has the metrics of the face the layout was drawn for, so every label
// fits the rectangle it was given.
constexpr const char* kFace = "Liberation Sans";

QFont face(int pixelSize, QFont::Weight weight) {
  QFont font(kFace);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  return font;
}

}  // namespace

QColor PanelColour() { return QColor(240, 247, 255); }

QColor AccentColour() { return QColor(0, 70, 213); }

// 11 px is the nearest whole size to the 8-point face the layout was drawn for; that face
// is a little narrower, so the text is narrowed to match and every label fits its rectangle.
QFont DialogFont() {
  QFont font = face(11, QFont::Normal);
  font.setStretch(95);
  return font;
}

// Cell heights of 16 and 15 px; the em of this face is the cell height / 1.15.
QFont HeadingFont() { return face(14, QFont::Bold); }

QFont BodyFont() { return face(13, QFont::Normal); }

QRect dialogRect(int x, int y, int width, int height) {
  const auto across = [](int units) { return static_cast<int>(std::lround(units * 1.5)); };
  const auto down = [](int units) { return static_cast<int>(std::lround(units * 1.625)); };
  return QRect(across(x), down(y), across(width), down(height));
}

void placeLabel(QLabel* label, QRect units) {
  QRect rect = dialogRect(units.x(), units.y(), units.width(), units.height());
  const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
  const int room = label->parentWidget()->width() - rect.x();
  if (needed > rect.width()) rect.setWidth(std::min(needed, room));
  label->setGeometry(rect);
}

void usePanelBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, PanelColour());
  palette.setColor(QPalette::WindowText, Qt::black);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace wizard
