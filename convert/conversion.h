#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/destination.h"
#include "excel/workbook_file.h"

// One conversion run: the ticked worksheets of one workbook copied into a new database, one
// table per worksheet. Plain C++; the front ends (the wizard window, quarrix-cli) learn what
// happens through ConversionObserver and decide how to show it.
namespace convert {

// One item of the worksheet list, in list order.
struct WorksheetChoice {
  // The sheet's 1-based position among all the workbook's sheets (chart sheets counted),
  // as the listing found it: what Sheets::Item is given.
  int sheetNumber = 0;
  // The sheet's name as listed (shown in the run's lists and messages).
  std::string name;
  bool ticked = true;
};

struct ConversionRequest {
  // The workbook file to open.
  std::string workbookPath;
  // The destination database's name as the user gave it (leading white space removed by
  // the request checks; trailing white space kept). Sent quoted, never interpreted.
  std::string databaseName;
  // Every item of the worksheet list, ticked or not.
  std::vector<WorksheetChoice> items;
  // How to open the workbook: the password of one protected with a password of its own.
  excel::OpenOptions workbookOptions;
  // The row that gives the column names (1-based); the rows below it, to the block's end,
  // become the table's rows and the rows above it are left out. For sheets with a title
  // block above their header.
  std::uint32_t headerRow = 1;
};

enum class MessageKind { Information, Exclamation, Stop };

// How a run ended; each front end shows it its own way.
enum class RunEnd {
  // Every item was handled: the completion message was shown.
  Completed,
  // The database was not prepared (overwrite refused, or the drop refused by the server);
  // nothing was written.
  Abandoned,
  // The run ended with a message before any worksheet was handled (the workbook could not
  // be opened, or the database could not be created or selected).
  Recovered,
  // The run ended early with a message (the database was removed, the connection to the
  // server was lost, the workbook became unreadable); the lists hold what was done.
  Ended,
  // The user asked the run to stop; the worksheet in progress was rolled back.
  Stopped,
};

struct SkippedWorksheet {
  std::string name;
  // Why, in a few words ("empty worksheet", or the failure's description).
  std::string reason;
  // Skipped only because it holds nothing: not a failure.
  bool empty = false;
};

// A row the server refused, or that was not sent because it could never be accepted.
struct RefusedRow {
  std::string worksheet;
  // The spreadsheet row number.
  std::uint32_t row = 0;
  // The server's reason in its own words.
  std::string reason;
};

// A worksheet whose table was made and filled.
struct ConvertedWorksheet {
  std::string name;
  // Its table's name on the server: the worksheet's name, adjusted when the server cannot
  // hold it or an earlier table has it already.
  std::string table;
  std::uint64_t rows = 0;
  double seconds = 0;
  // Columns whose name is not their header's text (a header the server cannot hold as it
  // is, or one an earlier column has already).
  struct AdjustedColumn {
    std::uint32_t column = 0;
    std::string header;
    std::string name;
  };
  std::vector<AdjustedColumn> adjustedColumns;
};

struct ConversionSummary {
  RunEnd end = RunEnd::Completed;
  // Worksheets whose table was created and whose rows were committed, in the order they
  // were converted.
  std::vector<std::string> converted;
  // The same worksheets, with their tables.
  std::vector<ConvertedWorksheet> tables;
  std::vector<SkippedWorksheet> skipped;
  std::vector<RefusedRow> refused;
  std::size_t tickedCount = 0;
  // Rows committed to the server, all tables together (header rows not counted).
  std::uint64_t rowsWritten = 0;
  // Rows above the header row of the converted worksheets, left out of their tables.
  std::uint64_t rowsLeftOut = 0;
  // The database's name as the server holds it, and the folder that holds its files
  // (the server's data folder followed by that name); empty when unknown.
  std::string databaseName;
  std::string location;
  double seconds = 0;

  // True when the run completed, every ticked worksheet was converted (or held nothing to
  // convert) and no row was refused.
  bool fullySucceeded() const {
    if (end != RunEnd::Completed || !refused.empty()) return false;
    for (const SkippedWorksheet& sheet : skipped) {
      if (!sheet.empty) return false;
    }
    return true;
  }
};

// What a run reports, in the order it happens. Every call comes from the thread that runs
// ConversionRun::run and returns before the run goes on, so an implementation may block
// (for a message box, or a call into a window's thread). Calls other than the questions and
// messages are cheap notifications; progress calls are throttled by the run (a few per
// second at most).
class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;

  // A database whose name matches the requested one exists: "Are you sure you want to
  // overwrite?". True replaces it.
  virtual bool confirmOverwrite(const std::string& existingName) = 0;
  // A message for the user, in the program's own words; returns once it was seen.
  virtual void showMessage(const std::string& text, MessageKind kind) = 0;

  // The destination database exists and is selected; the first worksheet's block is being
  // worked out.
  virtual void databaseReady() {}
  // The progress display begins: `itemCount` list items, `tickedCount` of them ticked.
  virtual void progressStarted(std::size_t itemCount, std::size_t tickedCount) {
    (void)itemCount, (void)tickedCount;
  }
  // The work of the current item no longer needs the waiting display (its table is about
  // to be created, or it was found empty). May come more than once per run.
  virtual void waitOver() {}
  // A worksheet's table exists and its rows begin.
  virtual void rowsStarted(const std::string& worksheet) { (void)worksheet; }
  // The last spreadsheet row handled of `worksheet` (1 while the header row is read), from
  // the first row on, while the worksheet is read and its rows sent. `lastRow` is the best
  // total known: the last row the file declares, or where it declares none an estimate
  // from the bytes read of the worksheet, which may move during the worksheet and which
  // `row` may pass; the worksheet's last call has `row` == `lastRow`.
  virtual void rowsProgress(const std::string& worksheet, std::uint32_t row,
                            std::uint32_t lastRow) {
    (void)worksheet, (void)row, (void)lastRow;
  }
  // No more rows are being written for now (the activity display may rest).
  virtual void activityStopped() {}
  virtual void worksheetConverted(const std::string& worksheet, std::uint64_t rows) {
    (void)worksheet, (void)rows;
  }
  virtual void worksheetSkipped(const SkippedWorksheet& skipped) { (void)skipped; }
  // The end of every list item: `finishedCount` ticked items finished without a skip, of
  // `tickedCount`; `counted` says whether this item was one of them.
  virtual void itemFinished(std::size_t finishedCount, std::size_t tickedCount, bool counted) {
    (void)finishedCount, (void)tickedCount, (void)counted;
  }
  // The run ends: the final displays follow (the completion message, when there is one,
  // comes after this call and before runEnded).
  virtual void runFinishing() {}
  // The last call of a run.
  virtual void runEnded(const ConversionSummary& summary) = 0;
};

// Runs conversions through one destination. One run at a time; run() on any one thread.
class ConversionRun {
 public:
  // `destination` and `observer` must outlive the run.
  ConversionRun(Destination& destination, ConversionObserver& observer);
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // Prepares the database, converts every ticked item and reports through the observer.
  // Returns the summary that runEnded also received.
  ConversionSummary run(const ConversionRequest& request);

  // Asks the run to stop after the row in progress: that worksheet's rows are rolled back,
  // its table dropped, and it is reported skipped. Any thread; harmless when no run is in
  // progress (the next run starts afresh).
  void requestStop() { m_stopRequested.store(true); }

 private:
  class Pass;
  Destination& m_destination;
  ConversionObserver& m_observer;
  std::atomic<bool> m_stopRequested{false};
};

// The program's texts about a run, shared by the front ends.
inline constexpr std::string_view kOverwriteQuestion = "Are you sure you want to overwrite?";
inline constexpr std::string_view kCompletedMessage =
    "MS Excel to MySQL conversion completed successfully.";
inline constexpr std::string_view kSucceededSentence =
    "Selected MS Excel spreadsheet has been converted successfully into MySQL Database.";
inline constexpr std::string_view kErrorsSentence =
    "Selected MS Excel spreadsheet has been converted into MySQL Database with errors. See "
    "the skipped worksheets below.";

// "N row(s) could not be written:" followed by one line per refused row, "Worksheet 'NAME',
// row R: REASON"; at most `lineLimit` lines, then "… and K more.".
std::string refusedRowsMessage(const std::vector<RefusedRow>& refused, std::size_t lineLimit = 20);

}  // namespace convert
