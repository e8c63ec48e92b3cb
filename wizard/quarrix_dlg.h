#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QTimer>
#include <functional>

namespace wizard {
// How the program ends its own process once the user confirmed the exit: at once, without
// waiting for any worker. Tests replace it.
using ProcessEnder = std::function<void()>;
ProcessEnder& processEnder();
}  // namespace wizard

class CConvertDlg;
class QCloseEvent;
class QEvent;
class QKeyEvent;

// The wizard window: the program's only main window. Every control of every page lives in
// it, laid out absolutely from the dialog template; a page is the set of controls shown and
// enabled, and each page change is one of the page operations below. Controls keep their
// numeric ids; control(id) finds any of them.
//
// Threads: the window and its controls belong to the main thread. The page operations may
// also be called from a worker thread: they then run on the main thread through a blocking
// queued call while the worker waits.
class CQuarrixDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CQuarrixDlg(QWidget* parent = nullptr);
  ~CQuarrixDlg() override;

  // The control with numeric id `id` (template controls and run-time buttons), or nullptr.
  QWidget* control(int id) const;

  // Page operations. Any thread (see the class comment).
  // Login page to worksheet page; `countText` goes into the count label 1020.
  void ShowWorksheetPage(const QString& countText);
  // Worksheet page to login page (Back).
  void ShowLoginPage();
  // Worksheet page to its converting state, once a conversion request was accepted.
  void EnterConvertingState();
  // Shows the progress texts, bars and Stop while worksheets are written.
  void ShowProgressControls();
  // Converting state back to the worksheet page when the database preparation was
  // abandoned: with Back, every tick cleared.
  void RestoreWorksheetPage();
  // Converting state back to the worksheet page after a failure that ended the run with a
  // message: without Back, ticks kept.
  void RecoverWorksheetPage();
  // Converting state to the summary page at the end of a run; `skippedCountText` goes
  // into the skipped count label 1047.
  void ShowSummaryPage(const QString& skippedCountText);

  // The exit sequence of every way out (Exit 1003 and 1027, Escape, the close request):
  // asks "Do you want to exit from Quarrix?"; on Yes opens the maker's web page, ends the
  // window's run and ends the process (wizard::processEnder). Main thread.
  void ConfirmExit();

  // Timer 1: steps the activity bar 1023 every 50 ms while rows are written. Any thread.
  void startActivityTimer();
  void stopActivityTimer();

 protected:
  // OnWizardKeyDown: the key rules for Enter, Space and Escape, applied to every key press
  // aimed at a control of the window before the control sees it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createTemplateControls();
  void createBitmapButtons();
  void setUpLoginPage();
  void stepActivityBar();
  void connectCommands();
  void showAbout();
  void showHelp();
  bool OnWizardKeyDown(QWidget* target, QKeyEvent* key);
  // Runs `operation` on the window's thread, waiting for it when called from another.
  void onWindowThread(const std::function<void()>& operation);
  void showIds(std::initializer_list<int> ids, bool shown);
  void enable(std::initializer_list<int> ids, bool enabled);
  void uncheckAllWorksheets();

  QHash<int, QWidget*> m_controls;
  // The current conversion wait window, made by Convert; hidden when a failed run returns
  // to the worksheet page.
  CConvertDlg* m_conversionWaitWindow = nullptr;
  QTimer m_activityTimer;
  bool m_exiting = false;
};
