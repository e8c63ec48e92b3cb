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
      // A shortcut override is only claimed, so that the key press itself reaches the rules.
      if (event->type() == QEvent::ShortcutOverride) {
        const int k = key->key();
        if (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter ||
            k == Qt::Key_Space || k == Qt::Key_F1) {
          event->accept();
        }
        return false;
      }
      return OnWizardKeyDown(widget, key);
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
  if (key->key() == Qt::Key_Escape) {
    ConfirmExit();
    return true;
  }
  if (key->key() == Qt::Key_F1) {
    showHelp();
    return true;
  }
  return false;
}
