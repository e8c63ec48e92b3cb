// Convert: the request's checks, then the conversion worker, which runs the engine's
// conversion and shows it through wizard::ConversionObserver; and Stop.

#include <QCheckBox>
#include <QLineEdit>
#include <QThread>

#include "convert/request_check.h"
#include "excel/file_in_use.h"
#include "wizard/check_list_box.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

namespace {

QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool CQuarrixDlg::worksheetsTicked() {
  auto* list = static_cast<CCheckListBox*>(control(1056));
  auto* selectAll = static_cast<QCheckBox*>(control(1057));
  const int count = list->count();
  if (count == 1) {
    selectAll->setChecked(list->isChecked(0));
    return list->isChecked(0);
  }
  for (int i = 0; i < count; ++i) {
    if (list->isChecked(i)) return true;
    selectAll->setChecked(false);
  }
  // An empty list asks for nothing and so passes.
  return count == 0;
}

void CQuarrixDlg::OnConvert() {
  const QString sourcePath = static_cast<QLineEdit*>(control(1011))->text();
  std::string databaseName = static_cast<QLineEdit*>(control(1054))->text().toStdString();
  if (const std::optional<std::string> problem = convert::checkDatabaseName(databaseName)) {
    wizard::showMessage(this, QString::fromStdString(*problem), wizard::MessageIcon::Exclamation);
    return;
  }
  if (!worksheetsTicked()) {
    wizard::showMessage(this, fromStd(convert::kNoWorksheetMessage),
                        wizard::MessageIcon::Exclamation);
    return;
  }
  if (excel::fileInUse(sourcePath.toStdString())) {
    wizard::showMessage(this, fromStd(convert::kSourceInUseMessage), wizard::MessageIcon::Stop);
    return;
  }
  mysql::Session* connection = ServerConnection();
  if (connection == nullptr || !connection->isConnected()) return;

  EnterConvertingState();
  if (m_conversionWaitWindow == nullptr) m_conversionWaitWindow = new CConvertDlg(this);

  // The worker gets everything it needs now: it never reads a control.
  convert::ConversionRequest request{sourcePath.toStdString(), databaseName, {}, {}};
  const auto* list = static_cast<CCheckListBox*>(control(1056));
  for (int i = 0; i < list->count() && i < static_cast<int>(m_sheetNames.size()); ++i) {
    request.items.push_back({m_sheetNames[i].number, m_sheetNames[i].name, list->isChecked(i)});
  }

  if (m_conversionThread) m_conversionThread->wait();
  m_conversionThread.reset();
  m_conversionRun.reset();
  m_conversionDestination = std::make_unique<convert::SessionDestination>(*connection);
  m_conversionObserver = std::make_unique<wizard::ConversionObserver>(
      this, m_conversionWaitWindow,
      [this](const std::function<void()>& operation) { conversionCall(operation); });
  m_conversionRun =
      std::make_unique<convert::ConversionRun>(*m_conversionDestination, *m_conversionObserver);
  m_conversionThread.reset(QThread::create([this, request] { ConversionWorker(request); }));
  m_conversionThread->start();
}

void CQuarrixDlg::ConversionWorker(const convert::ConversionRequest& request) {
  m_conversionRun->run(request);
}

// The run ends after the row in progress; its worksheet is rolled back and listed skipped.
void CQuarrixDlg::OnStop() {
  if (m_conversionRun) m_conversionRun->requestStop();
}

void CQuarrixDlg::conversionCall(const std::function<void()>& operation) {
  onWindowThread([this, &operation] {
    if (!m_abandonConversion) operation();
  });
}

void CQuarrixDlg::joinConversionWorker() {
  if (!m_conversionThread) return;
  m_abandonConversion = true;
  if (m_conversionRun) m_conversionRun->requestStop();
  waitServingCalls(*m_conversionThread);
  m_conversionThread.reset();
}
