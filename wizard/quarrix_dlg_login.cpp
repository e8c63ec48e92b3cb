// The login page: Browse chooses the workbook; Next checks the chosen file and the login
// fields in a fixed order, connects to the server and hands over to the listing worker.

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QThread>
#include <memory>

#include "excel/file_in_use.h"
#include "mysql/session.h"
#include "wizard/file_chooser.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

namespace {

using wizard::MessageIcon;

const QString kInUseText = QStringLiteral(
    "Either specified source file is opened or file is in use with another application.\n"
    "Please close all other applications and opened files and try again.");
const QString kEnterLoginText = QStringLiteral("Please enter Login Name.");
const QString kEnterPasswordText = QStringLiteral("Please enter Password.");
const QString kConnectionText = QStringLiteral(
    "There is an error to connect with MySQL. Please check your input parameters or server "
    "configuration.");
const QString kSelectPathText = QStringLiteral("Please select valid MS Excel source path.");
const QString kInvalidNameText =
    QStringLiteral("Either source path or selected file name is invalid.");
const QString kNotExpectedFormatText = QStringLiteral("File is not in expected format.");
const QString kReadOnlyText =
    QStringLiteral("Selected MS Excel file is Read-only. Please select valid path.");

const QString kWorkbookPatterns = QStringLiteral("*.xls;*.xlsx");
// The only server the program serves: a server on this machine, reached over TCP.
const QString kServerName = QStringLiteral("localhost");
constexpr qsizetype kMaxFileNameCharacters = 170;

std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void CQuarrixDlg::OnBrowse() {
  auto* pathBox = static_cast<QLineEdit*>(control(1011));
  m_workbookPath = pathBox->text();
  const bool filterFiles = static_cast<QCheckBox*>(control(1010))->isChecked();
  std::unique_ptr<CFolderDialog> dialog =
      filterFiles ? std::make_unique<CFilteredFolderDialog>(this, m_workbookPath, kWorkbookPatterns)
                  : std::make_unique<CFolderDialog>(this, m_workbookPath);
  if (dialog->DoModal() == CFolderDialog::kOk) {
    m_sourceChosen = true;
    m_workbookPath = dialog->chosenPath();
    // ".xlsx" contains ".xls", so one search finds either, anywhere in the path.
    if (!m_workbookPath.toLower().contains(".xls")) {
      wizard::showMessage(this, kNotExpectedFormatText, MessageIcon::Stop);
      pathBox->clear();
      m_workbookPath.clear();
      m_sourceChosen = false;
      return;
    }
    pathBox->setText(m_workbookPath);
  }
  dialog.reset();
  // Also after a cancel: a file accepted earlier and not yet tested by Next is held to the
  // same rule now.
  if (m_sourceChosen && excel::fileReadOnly(fileSystemPath(m_workbookPath))) {
    wizard::showMessage(this, kReadOnlyText, MessageIcon::Stop);
    pathBox->clear();
    m_workbookPath.clear();
    m_sourceChosen = false;
  }
}

void CQuarrixDlg::OnLoginNext() {
  // A press that slipped in before the worker disabled the window.
  if (m_listingInProgress) return;
  auto* loginBox = static_cast<QLineEdit*>(control(1007));
  auto* passwordBox = static_cast<QLineEdit*>(control(1008));
  auto* serverBox = static_cast<QLineEdit*>(control(1009));
  auto* pathBox = static_cast<QLineEdit*>(control(1011));

  // The in-use test runs on the first Next after each accepted Browse only.
  if (m_sourceChosen && excel::fileInUse(fileSystemPath(m_workbookPath))) {
    wizard::showMessage(this, kInUseText, MessageIcon::Stop);
    pathBox->clear();
    m_workbookPath.clear();
    m_sourceChosen = false;
    return;
  }
  m_sourceChosen = false;

  const QString login = loginBox->text();
  const QString password = passwordBox->text();
  const QString server = serverBox->text();
  if (login.isEmpty()) {
    wizard::showMessage(this, kEnterLoginText, MessageIcon::Information);
    loginBox->setFocus();
    return;
  }
  if (password.isEmpty()) {
    wizard::showMessage(this, kEnterPasswordText, MessageIcon::Information);
    passwordBox->setFocus();
    return;
  }
  // Exactly this word: no other letter case, no address, no blank around it.
  if (server != kServerName) {
    wizard::showMessage(this, kConnectionText, MessageIcon::None);
    serverBox->clear();
    serverBox->setFocus();
    return;
  }
  if (m_workbookPath.isEmpty()) {
    wizard::showMessage(this, kSelectPathText, MessageIcon::Information);
    pathBox->clear();
    return;
  }
  m_workbookPath = pathBox->text();
  // Characters, not bytes: a name in any script gets the same room.
  const QString fileName = m_workbookPath.mid(m_workbookPath.lastIndexOf('/') + 1);
  if (fileName.toUcs4().size() > kMaxFileNameCharacters) {
    wizard::showMessage(this, kInvalidNameText, MessageIcon::Information);
    pathBox->clear();
    return;
  }
  // Box 1011 may have been emptied (a failed listing, Back) while the held path stayed.
  if (m_workbookPath.isEmpty()) {
    wizard::showMessage(this, kSelectPathText, MessageIcon::Information);
    return;
  }

  bool connected = false;
  {
    // The cursor is back before any message box appears, so the box does not look busy.
    const WaitCursor waitCursor;
    // A new login replaces (and closes) the connection of the previous one.
    m_serverConnection = std::make_unique<mysql::Session>();
    for (unsigned port : m_serverPorts) {
      const mysql::Endpoint endpoint{server.toStdString(), port, login.toStdString(),
                                     password.toStdString()};
      if (m_serverConnection->connect(endpoint).isOk()) {
        connected = true;
        break;
      }
    }
  }
  if (!connected) {
    wizard::showMessage(this, kConnectionText, MessageIcon::None);
    loginBox->clear();
    passwordBox->clear();
    loginBox->setFocus();
    return;
  }
  startListing(m_workbookPath);
}

void CQuarrixDlg::startListing(const QString& workbookPath) {
  if (m_connectionWaitWindow == nullptr) m_connectionWaitWindow = new CNextBDialog(this);
  // The previous worker has made its last call into the window (m_listingInProgress is
  // false); only its own clean-up can be left to wait for.
  if (m_listingThread) m_listingThread->wait();
  m_listingInProgress = true;
  m_listingThread.reset(
      QThread::create([this, workbookPath] { ListWorkbookSheets(workbookPath); }));
  m_listingThread->start();
}
