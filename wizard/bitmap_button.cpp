#include "wizard/bitmap_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Loads `path` into `target`; an empty path clears the state's image and is no failure.
bool loadInto(QPixmap& target, const QString& path) {
  target = QPixmap();
  if (path.isEmpty()) return true;
  return target.load(path);
}

}  // namespace

CBitmapButton::CBitmapButton(int controlId, QWidget* parent)
    : QAbstractButton(parent), m_controlId(controlId) {
  setObjectName(QString::number(controlId));
  setFocusPolicy(Qt::StrongFocus);
}

bool CBitmapButton::loadBitmaps(const QString& normal, const QString& pressed,
                                const QString& focused, const QString& disabled) {
  // Non-short-circuiting so that every image that exists is loaded even if one is missing.
  const bool loaded = loadInto(m_normal, normal) & loadInto(m_pressed, pressed) &
                      loadInto(m_focused, focused) & loadInto(m_disabled, disabled);
  updateGeometry();
  update();
  return loaded;
}

bool CBitmapButton::sizeToContent() {
  if (m_normal.isNull()) return false;
  resize(m_normal.deviceIndependentSize().toSize());
  return true;
}

QSize CBitmapButton::sizeHint() const {
  if (!m_normal.isNull()) return m_normal.deviceIndependentSize().toSize();
  QStyleOptionButton option;
  option.initFrom(this);
  option.text = text();
  const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, textSize, this);
}

const QPixmap& CBitmapButton::imageForState() const {
  if (isDown() && !m_pressed.isNull()) return m_pressed;
  if (hasFocus() && !m_focused.isNull()) return m_focused;
  if (!isEnabled() && !m_disabled.isNull()) return m_disabled;
  return m_normal;
}

void CBitmapButton::paintEvent(QPaintEvent*) {
  const QPixmap& image = imageForState();
  if (!image.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, image);
    return;
  }
  // No image at all (the resource is not built in): an ordinary face keeps the button usable.
  QStylePainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.text = text();
  if (isDown()) option.state |= QStyle::State_Sunken;
  painter.drawControl(QStyle::CE_PushButton, option);
}
