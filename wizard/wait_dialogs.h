#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

class QLabel;

// A small modeless notice shown while a worker runs and the main window is disabled: one
// line of black text on the panel colour, no caption, no button, a thin border. Showing it
// places it at a fixed point of the primary screen; Enter or Escape while it has the keyboard
// focus hides it without destroying it.
//
// Threads: only the main thread touches it. The workers ask the main window to show or hide
// it through blocking queued calls, which the main window carries out on its own thread, so
// the dialog itself holds no thread code.
//
// Ownership: the main window is the parent; the dialog stays above it and is destroyed with it.
class WaitDialog : public QDialog {
 public:
  // The label by its control id (its objectName), or nullptr for any other id.
  QWidget* control(int id) const;

  // Moves to the fixed screen position before becoming visible.
  void setVisible(bool visible) override;

 protected:
  // `size` and `labelRect` are in dialog units; `screenPosition` is in pixels from the
  // primary screen's top-left corner.
  WaitDialog(QWidget* parent, QSize size, int labelId, QRect labelRect, const QString& text,
             QPoint screenPosition);

  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_label;
  QPoint m_screenPosition;
};

// "Establishing connection with database please wait…", shown while the login page's worker
// connects to the server. Label id 1031.
class CNextBDialog : public WaitDialog {
 public:
  static constexpr int kLabelId = 1031;
  explicit CNextBDialog(QWidget* parent);
};

// "Calculating database parameters please wait…", shown while the worker prepares the
// conversion. Label id 1032.
class CConvertDlg : public WaitDialog {
 public:
  static constexpr int kLabelId = 1032;
  explicit CConvertDlg(QWidget* parent);
};
