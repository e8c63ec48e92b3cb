#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/destination.h"
#include "wizard/conversion_observer.h"

namespace wizard {

// One worksheet offered on the worksheet page: its 1-based number among all the workbook's
// sheets (chart sheets counted, which is what Sheets::Item takes) and its name (UTF-8).
struct ListedSheet {
  int number = 0;
  std::string name;
};

// How the program ends its own process once the user confirmed the exit: at once, without
// waiting for any worker. Tests replace it.
using ProcessEnder = std::function<void()>;
ProcessEnder& processEnder();
}  // namespace wizard

namespace mysql {
class Session;
}

class CConvertDlg;
class CNextBDialog;
class QThread;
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
  // The summary's sentence in label 1037: that the workbook was converted, or converted
  // with errors (two lines, above "Save to:"). Any thread.
  void setSummarySentence(bool succeeded);

  // The exit sequence of every way out (Exit 1003 and 1027, Escape, the close request):
  // asks "Do you want to exit from Quarrix?"; on Yes opens the maker's web page, ends the
  // window's run and ends the process (wizard::processEnder). Main thread.
  void ConfirmExit();

  // Timer 1: steps the activity bar 1023 every 50 ms while rows are written. Any thread.
  void startActivityTimer();
  void stopActivityTimer();

  // What the login step and the listing leave for the conversion. Main thread, or a worker
  // that the page flow starts after the listing has finished.
  // The server connection of the last login that got as far as connecting (it may have
  // failed: check isConnected()); nullptr before. Owned by the window, replaced (and the
  // old one closed) by the next such login.
  mysql::Session* ServerConnection() const { return m_serverConnection.get(); }
  // The listed worksheets, in the order of the worksheet list's items.
  const std::vector<wizard::ListedSheet>& SheetNames() const { return m_sheetNames; }
  // The workbook's file name before its last dot, trimmed (also put into box 1054), and
  // after its first dot.
  const QString& WorkbookBaseName() const { return m_workbookBaseName; }
  const QString& WorkbookExtension() const { return m_workbookExtension; }

  // The server ports the login step tries, in order (3306 to 3309 unless set). Main thread.
  void setServerPorts(std::vector<unsigned> ports) { m_serverPorts = std::move(ports); }
  // True from a login that starts the listing until the listing has handed the window back
  // (page shown or failure reported). Main thread.
  bool listingInProgress() const { return m_listingInProgress; }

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
  // Waits for `worker` to end while serving the calls it makes into the window (which the
  // caller has told to leave the window alone). Main thread.
  void waitServingCalls(QThread& worker);
  void showIds(std::initializer_list<int> ids, bool shown);
  void enable(std::initializer_list<int> ids, bool enabled);
  void uncheckAllWorksheets();

  // Login page handlers (quarrix_dlg_login.cpp). Main thread.
  void OnBrowse();
  void OnLoginNext();
  // The end of a login that connected: the wait window and the listing worker.
  void startListing(const QString& workbookPath);
  // The listing worker's body (quarrix_dlg_listing.cpp): runs on its own thread and
  // reaches the window only through onWindowThread.
  void ListWorkbookSheets(const QString& workbookPath);
  // Worksheet page handlers (quarrix_dlg_listing.cpp). Main thread.
  void OnSelectAll();
  void OnWorksheetSelChange();
  // Waits for a listing worker to end, serving the calls it makes into the window
  // meanwhile; the worker leaves the window alone once the wait began. Main thread.
  void joinListingWorker();

  // Convert and Stop (quarrix_dlg_convert.cpp). Main thread.
  void OnConvert();
  void OnStop();
  // True when at least one worksheet is ticked; keeps Select All in step as it looks.
  bool worksheetsTicked();
  // The conversion worker's body: runs the conversion on its own thread.
  void ConversionWorker(const convert::ConversionRequest& request);
  // Runs `operation` on the window's thread for the conversion worker, unless the window is
  // going away. Any thread.
  void conversionCall(const std::function<void()>& operation);
  // Asks a running conversion to stop and waits for its worker, serving its calls (which
  // then leave the window alone). Main thread.
  void joinConversionWorker();

  QHash<int, QWidget*> m_controls;
  // The current conversion wait window, made by Convert; hidden when a failed run returns
  // to the worksheet page.
  CConvertDlg* m_conversionWaitWindow = nullptr;
  QTimer m_activityTimer;
  bool m_exiting = false;

  // Login state (WorkbookPath, SourceChosenFlag): the path the window holds apart from box
  // 1011, and whether it was accepted by Browse and not yet tested by Next.
  QString m_workbookPath;
  bool m_sourceChosen = false;
  std::vector<unsigned> m_serverPorts{3306, 3307, 3308, 3309};
  std::unique_ptr<mysql::Session> m_serverConnection;

  // Listing results, written on the window's thread by the worker's calls.
  std::vector<wizard::ListedSheet> m_sheetNames;
  QString m_workbookBaseName;
  QString m_workbookExtension;

  // The connection wait window (ConnectionWaitWindow): made by the first login that
  // connects, reused afterwards; a child of the window.
  CNextBDialog* m_connectionWaitWindow = nullptr;
  // The listing worker (ListingThread). Both flags are main-thread only: the worker's calls
  // into the window run there and read m_abandonListing, set when the window is going away,
  // to leave the window alone.
  std::unique_ptr<QThread> m_listingThread;
  bool m_listingInProgress = false;
  bool m_abandonListing = false;

  // The conversion (ConversionThread and what it runs on), made by an accepted Convert and
  // kept until the next one or the window's end, so that Stop can always reach the run.
  std::unique_ptr<convert::SessionDestination> m_conversionDestination;
  std::unique_ptr<wizard::ConversionObserver> m_conversionObserver;
  std::unique_ptr<convert::ConversionRun> m_conversionRun;
  std::unique_ptr<QThread> m_conversionThread;
  // Set when the window is going away: the worker's calls then leave it alone. Main thread.
  bool m_abandonConversion = false;
};
