#include "wizard/conversion_observer.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include "wizard/message_box.h"
#include "wizard/quarrix_dlg.h"
#include "wizard/wait_dialogs.h"

namespace wizard {
namespace {

MessageIcon iconFor(convert::MessageKind kind) {
  switch (kind) {
    case convert::MessageKind::Information:
      return MessageIcon::Information;
    case convert::MessageKind::Exclamation:
      return MessageIcon::Exclamation;
    case convert::MessageKind::Stop:
      break;
  }
  return MessageIcon::Stop;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ConversionObserver::ConversionObserver(CQuarrixDlg* window, CConvertDlg* waitWindow,
                                       WindowCall call)
    : m_window(window), m_waitWindow(waitWindow), m_call(std::move(call)) {}

QString ConversionObserver::rowCaption(const QString& worksheet, std::uint32_t row) {
  return "Converting Worksheet:[" + worksheet + "] " + QString::number(row) + " rows converted...";
}

QString ConversionObserver::statusText(std::size_t finishedCount, std::size_t tickedCount) {
  return QString::number(finishedCount) + " of " + QString::number(tickedCount) +
         " Worksheet(s) are converted.";
}

void ConversionObserver::setLabel(int id, const QString& text) {
  static_cast<QLabel*>(m_window->control(id))->setText(text);
}

// Position 100 shows the worksheet bar full too, its range being the item count.
void ConversionObserver::fillBars() {
  for (int id : {1023, 1024}) {
    auto* bar = static_cast<QProgressBar*>(m_window->control(id));
    bar->setValue(std::min(100, bar->maximum()));
  }
}

bool ConversionObserver::confirmOverwrite(const std::string&) {
  bool yes = false;
  m_call([&] {
    yes = wizard::showMessage(m_window,
                              QString::fromUtf8(convert::kOverwriteQuestion.data(),
                                                convert::kOverwriteQuestion.size()),
                              MessageIcon::Question) == MessageAnswer::Yes;
  });
  return yes;
}

void ConversionObserver::showMessage(const std::string& text, convert::MessageKind kind) {
  m_call([&] { wizard::showMessage(m_window, fromUtf8(text), iconFor(kind)); });
}

void ConversionObserver::databaseReady() {
  m_call([&] {
    if (m_waitWindow != nullptr) m_waitWindow->showNormal();
    m_window->setEnabled(false);
  });
}

void ConversionObserver::progressStarted(std::size_t itemCount, std::size_t tickedCount) {
  m_call([&] {
    auto* bar = static_cast<QProgressBar*>(m_window->control(1024));
    bar->setRange(0, static_cast<int>(itemCount));
    bar->setValue(0);
    setLabel(1025, statusText(0, tickedCount));
    m_window->ShowProgressControls();
  });
}

void ConversionObserver::waitOver() {
  m_call([&] {
    if (m_waitWindow != nullptr) m_waitWindow->hide();
    m_window->setEnabled(true);
  });
}

void ConversionObserver::rowsStarted(const std::string& worksheet) {
  m_activityRunning = true;
  m_call([&] {
    m_window->startActivityTimer();
    m_window->setWindowTitle(rowCaption(fromUtf8(worksheet), 1));
  });
}

// Rows may be reported from the worksheet's first row on, while it is still being read and
// before its table exists: the activity bar moves with them from the first report.
void ConversionObserver::rowsProgress(const std::string& worksheet, std::uint32_t row,
                                      std::uint32_t) {
  const bool startActivity = !m_activityRunning;
  m_activityRunning = true;
  m_call([&] {
    if (startActivity) m_window->startActivityTimer();
    m_window->setWindowTitle(rowCaption(fromUtf8(worksheet), row));
  });
}

void ConversionObserver::activityStopped() {
  m_activityRunning = false;
  m_call([&] { m_window->stopActivityTimer(); });
}

void ConversionObserver::worksheetConverted(const std::string& worksheet, std::uint64_t) {
  ++m_converted;
  m_call([&] {
    static_cast<QListWidget*>(m_window->control(1042))->addItem(fromUtf8(worksheet));
    setLabel(1045, QString::number(m_converted));
  });
}

void ConversionObserver::worksheetSkipped(const convert::SkippedWorksheet& skipped) {
  ++m_skipped;
  m_call([&] {
    static_cast<QListWidget*>(m_window->control(1043))->addItem(fromUtf8(skipped.name));
    setLabel(1047, QString::number(m_skipped));
  });
}

void ConversionObserver::itemFinished(std::size_t finishedCount, std::size_t tickedCount,
                                      bool counted) {
  m_call([&] {
    setLabel(1045, QString::number(m_converted));
    if (counted) {
      auto* bar = static_cast<QProgressBar*>(m_window->control(1024));
      bar->setValue(std::min(bar->maximum(), bar->value() + 1));
    }
    setLabel(1025, statusText(finishedCount, tickedCount));
  });
}

void ConversionObserver::runFinishing() {
  m_activityRunning = false;
  m_call([&] {
    m_window->stopActivityTimer();
    fillBars();
  });
}

void ConversionObserver::runEnded(const convert::ConversionSummary& summary) {
  m_call([&] {
    if (summary.end == convert::RunEnd::Abandoned) {
      m_window->RestoreWorksheetPage();
      return;
    }
    if (summary.end == convert::RunEnd::Recovered) {
      m_window->RecoverWorksheetPage();
      return;
    }
    m_window->setWindowTitle("Quarrix");
    fillBars();
    setLabel(1039, fromUtf8(summary.location));
    m_window->setSummarySentence(summary.fullySucceeded());
    m_window->ShowSummaryPage(QString::number(m_skipped));
  });
}

}  // namespace wizard
