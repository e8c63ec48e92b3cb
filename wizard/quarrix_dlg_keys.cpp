// OnWizardKeyDown: the wizard's key rules. Enter never presses a button except Browse,
// Space never ticks, toggles or presses anything and is typed only inside a database name
// that already has a first character, and Escape never closes the window by itself.

#include <QKeyEvent>
#include <QLineEdit>

#include "wizard/quarrix_dlg.h"

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

bool CQuarrixDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget != this) {
      const bool swallow = OnWizardKeyDown(widget, key);
      if (swallow && event->type() == QEvent::ShortcutOverride) event->accept();
      return swallow && event->type() == QEvent::KeyPress;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Keys that reach the window itself: the dialog's own Enter (default button) and Escape
// (close) must not act.
void CQuarrixDlg::keyPressEvent(QKeyEvent* event) {
  if (OnWizardKeyDown(this, event)) return;
  QDialog::keyPressEvent(event);
}

// Returns true when the key is swallowed: neither typed nor acted upon.
bool CQuarrixDlg::OnWizardKeyDown(QWidget* target, QKeyEvent* key) {
  const int id = target->objectName().toInt();
  if (isEnter(key->key())) return id != 1012;  // Enter presses Browse and nothing else
  if (key->key() == Qt::Key_Space) {
    if (id == 1054) return static_cast<QLineEdit*>(target)->text().isEmpty();
    return true;
  }
  // Escape leads to the exit question, which comes with the exit sequence; it never closes
  // the window on its own.
  if (key->key() == Qt::Key_Escape) return true;
  return false;
}
