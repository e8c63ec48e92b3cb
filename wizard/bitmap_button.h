#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

// An owner-drawn push button that paints one of up to four images at its top-left corner,
// unscaled: the pressed image while it is down, the focused image while it has keyboard
// focus, the disabled image while disabled, the normal image otherwise. A state without an
// image of its own falls back to the normal image; with no normal image either, the button
// paints an ordinary push-button face with its text so that it stays visible and usable.
// It takes tab focus and clicks like any QAbstractButton. Main thread only; owned by its
// parent widget.
class CBitmapButton : public QAbstractButton {
 public:
  // `controlId` is the button's numeric id in its window; the objectName is set to it in
  // decimal so that the window's id table and tests find the button by it.
  explicit CBitmapButton(int controlId, QWidget* parent = nullptr);

  // The id given at construction.
  int controlId() const { return m_controlId; }

  // Loads the four images by resource or file path (empty: that state has no image of its
  // own). Returns false when a named image could not be loaded; the images that did load are
  // kept and the missing ones fall back as described above.
  bool loadBitmaps(const QString& normal, const QString& pressed = {}, const QString& focused = {},
                   const QString& disabled = {});

  // Resizes the button to its normal image. Without a normal image the size is left as it
  // is and false is returned.
  bool sizeToContent();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The image the current state paints, or the normal one (possibly null).
  const QPixmap& imageForState() const;

  int m_controlId;
  QPixmap m_normal;
  QPixmap m_pressed;
  QPixmap m_focused;
  QPixmap m_disabled;
};
