// ListWorkbookSheets: after a login that connected, a worker opens the workbook with its
// own object model, lists its worksheets and moves the wizard to the worksheet page; and
// the worksheet page's two handlers that keep Select All and the list's ticks in step.

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <exception>
#include <optional>

#include "excel/application.h"
#include "excel/automation_error.h"
#include "wizard/check_list_box.h"
#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

namespace {

const QString kNoWorksheetText =
    QStringLiteral("The selected MS Excel file contains no worksheet.");
// A failure that came without a description.
const QString kWorkbookInUseText = QStringLiteral(
    "The MS Excel file that you are trying to convert is either already opened or in use with "
    "another application.\n Please close all opened files and applications and try again.");

}  // namespace

void CQuarrixDlg::ListWorkbookSheets(const QString& workbookPath) {
  const QString fileName = workbookPath.mid(workbookPath.lastIndexOf('/') + 1);
  const qsizetype firstDot = fileName.indexOf('.');
  const qsizetype lastDot = fileName.lastIndexOf('.');
  const QString extension = firstDot < 0 ? fileName : fileName.mid(firstDot + 1);
  const QString baseName = (lastDot < 0 ? fileName : fileName.left(lastDot)).trimmed();

  // Every call below runs on the window's thread while this worker waits, and does nothing
  // once the window is going away.
  const auto onWindow = [this](const std::function<void()>& operation) {
    onWindowThread([this, &operation] {
      if (!m_abandonListing) operation();
    });
  };

  excel::Application application;
  onWindow([&] {
    m_workbookBaseName = baseName;
    m_workbookExtension = extension;
    m_connectionWaitWindow->show();
    setEnabled(false);
    // The wait window is a window of its own: disabling its parent must not grey its text.
    m_connectionWaitWindow->setEnabled(true);
    enable({1003, 1002, 1004}, false);
  });

  std::vector<wizard::ListedSheet> listed;
  std::optional<QString> failure;
  try {
    excel::Workbook workbook =
        application.Workbooks().Open(QFile::encodeName(workbookPath).toStdString());
    onWindow([&] {
      showIds({1006}, true);
      static_cast<QLineEdit*>(control(1054))->setText(baseName);
    });
    const excel::Sheets sheets = workbook.Sheets();
    for (int number = 1, count = sheets.Count(); number <= count; ++number) {
      const excel::Sheet sheet = sheets.Item(number);
      // A chart sheet holds no cells to convert; the worksheets after it still do.
      if (sheet.Kind() != excel::SheetKind::Worksheet) continue;
      listed.push_back({number, sheet.Worksheet().Name()});
    }
    workbook.Close(false);
  } catch (const excel::AutomationError& error) {
    failure = QString::fromStdString(error.description()).trimmed();
  } catch (const std::exception& error) {
    // Nothing else should come through the object model; if it does, the user still hears
    // of it and the process goes on.
    failure = QString::fromLocal8Bit(error.what()).trimmed();
  }
  application.Quit();

  onWindow([&] {
    setEnabled(true);
    m_connectionWaitWindow->hide();
    enable({1003, 1002, 1004}, true);
    m_sheetNames = listed;
    if (failure.has_value() || listed.empty()) {
      QString text = kNoWorksheetText;
      if (failure.has_value()) text = failure->isEmpty() ? kWorkbookInUseText : *failure;
      wizard::showMessage(this, text, wizard::MessageIcon::Stop);
      static_cast<QLineEdit*>(control(1011))->clear();
    } else {
      auto* list = static_cast<CCheckListBox*>(control(1056));
      list->clear();
      for (const wizard::ListedSheet& sheet : listed) {
        list->addItem(QString::fromStdString(sheet.name), sheet.number);
      }
      ShowWorksheetPage(QString::number(listed.size()));
    }
    m_listingInProgress = false;
  });
}

void CQuarrixDlg::joinListingWorker() {
  if (!m_listingThread) return;
  m_abandonListing = true;
  waitServingCalls(*m_listingThread);
  m_listingThread.reset();
}

void CQuarrixDlg::OnSelectAll() {
  const bool all = static_cast<QCheckBox*>(control(1057))->isChecked();
  auto* list = static_cast<CCheckListBox*>(control(1056));
  for (int i = 0; i < list->count(); ++i) list->setChecked(i, all);
}

// Select All ends ticked exactly when the list has items and every one is ticked; an empty
// list leaves it as it is.
void CQuarrixDlg::OnWorksheetSelChange() {
  const auto* list = static_cast<CCheckListBox*>(control(1056));
  if (list->count() == 0) return;
  bool all = true;
  for (int i = 0; i < list->count() && all; ++i) all = list->isChecked(i);
  static_cast<QCheckBox*>(control(1057))->setChecked(all);
}
