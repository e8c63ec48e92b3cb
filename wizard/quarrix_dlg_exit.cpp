// ConfirmExit: every way out of the program asks once, opens the maker's web page and ends
// the process at once, whatever a worker is doing. The workbook reader runs inside the
// process, so no outside spreadsheet process is left to end; and since a thread cannot be
// ended safely from outside, the process ends as a whole.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>

#include "wizard/about_dlg.h"
#include "wizard/links.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"

namespace wizard {

ProcessEnder& processEnder() {
  // _Exit: no destructor may wait for a worker that is still busy.
  static ProcessEnder ender = [] { std::_Exit(0); };
  return ender;
}

}  // namespace wizard

void CQuarrixDlg::ConfirmExit() {
  if (wizard::showMessage(this, "Do you want to exit from Quarrix?",
                          wizard::MessageIcon::Question) != wizard::MessageAnswer::Yes) {
    return;
  }
  wizard::openUrl(QUrl(QString::fromUtf8(wizard::kMakerUrl)));
  m_exiting = true;
  done(0);
  wizard::processEnder()();
}

void CQuarrixDlg::closeEvent(QCloseEvent* event) {
  if (m_exiting) {
    event->accept();
    return;
  }
  event->ignore();
  ConfirmExit();
}

void CQuarrixDlg::showAbout() {
  CAboutDlg about(this);
  about.exec();
}

// The help file is found from the executable's folder, wherever the program was started from.
void CQuarrixDlg::showHelp() {
  const QString path = wizard::helpFilePath(QCoreApplication::applicationDirPath());
  wizard::openUrl(QUrl::fromLocalFile(path));
}
