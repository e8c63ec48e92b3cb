#include "wizard/look.h"

#include <QPalette>
#include <QWidget>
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

QFont DialogFont() { return face(11, QFont::Normal); }

// Cell heights of 16 and 15 px; the em of this face is the cell height / 1.15.
QFont HeadingFont() { return face(14, QFont::Bold); }

QFont BodyFont() { return face(13, QFont::Normal); }

QRect dialogRect(int x, int y, int width, int height) {
  const auto across = [](int units) { return static_cast<int>(std::lround(units * 1.5)); };
  const auto down = [](int units) { return static_cast<int>(std::lround(units * 1.625)); };
  return QRect(across(x), down(y), across(width), down(height));
}

void usePanelBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, PanelColour());
  palette.setColor(QPalette::WindowText, Qt::black);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace wizard
