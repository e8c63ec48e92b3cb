#pragma once

#include <QString>
#include <cstddef>
#include <functional>

#include "convert/conversion.h"

class CQuarrixDlg;
class CConvertDlg;

namespace wizard {

// Shows a conversion run in the wizard window: the overwrite question and the messages as
// message boxes, the wait window, the status line, the bars, the caption that follows the
// rows, the converted and skipped lists with their counts, and the page the run ends on.
//
// Called on the conversion worker's thread: each report is carried out on the window's
// thread through `call` (a blocking queued call while the worker waits), so the window
// keeps serving the user (and the Stop button) during the run. The window and the wait
// window must outlive the run.
class ConversionObserver : public convert::ConversionObserver {
 public:
  // Runs an operation on the window's thread and returns once it ran (or was dropped
  // because the window is going away).
  using WindowCall = std::function<void(const std::function<void()>&)>;
  ConversionObserver(CQuarrixDlg* window, CConvertDlg* waitWindow, WindowCall call);

  bool confirmOverwrite(const std::string& existingName) override;
  void showMessage(const std::string& text, convert::MessageKind kind) override;
  void databaseReady() override;
  void progressStarted(std::size_t itemCount, std::size_t tickedCount) override;
  void waitOver() override;
  void rowsStarted(const std::string& worksheet) override;
  void rowsProgress(const std::string& worksheet, std::uint32_t row,
                    std::uint32_t lastRow) override;
  void activityStopped() override;
  void worksheetConverted(const std::string& worksheet, std::uint64_t rows) override;
  void worksheetSkipped(const convert::SkippedWorksheet& skipped) override;
  void itemFinished(std::size_t finishedCount, std::size_t tickedCount, bool counted) override;
  void runFinishing() override;
  void runEnded(const convert::ConversionSummary& summary) override;

  // "Converting Worksheet:[NAME] N rows converted..."
  static QString rowCaption(const QString& worksheet, std::uint32_t row);
  // "F of T Worksheet(s) are converted."
  static QString statusText(std::size_t finishedCount, std::size_t tickedCount);

 private:
  void setLabel(int id, const QString& text);
  void fillBars();

  CQuarrixDlg* m_window;
  CConvertDlg* m_waitWindow;
  WindowCall m_call;
  std::size_t m_converted = 0;
  std::size_t m_skipped = 0;
  // The activity bar's timer was started and not stopped since (worker thread only).
  bool m_activityRunning = false;
};

}  // namespace wizard
