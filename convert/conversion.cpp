#include "convert/conversion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

#include "convert/database_preparation.h"
#include "convert/identifier.h"
#include "convert/row_writer.h"
#include "convert/sql_text.h"
#include "convert/utf8.h"
#include "convert/worksheet_block.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "mysql/sql_quote.h"

namespace convert {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kInUseMessage =
    "The MS Excel file that you are trying to convert is either already opened or in use with "
    "another application.\n Please close all opened files and applications and try again.";
constexpr std::string_view kDatabaseGoneMessage =
    "The Database that you are trying to convert has been moved or removed.";
constexpr std::string_view kCorruptedMessage =
    "The selected MS Excel File is either corrupted or contains invalid characters that are "
    "not supported by MySQL database.";
constexpr std::string_view kConnectionLostMessage =
    "The connection with the MySQL server was lost.\n";
constexpr std::string_view kServerEndedMessage =
    "The MySQL server could not go on with the conversion.\n";

// Rows read per walk of the sheet: Stop is honoured within one of them.
constexpr std::uint32_t kRowsPerWalk = 1024;
// Header texts longer than this (in characters) are refused as column names by the server.
constexpr std::size_t kLongestColumnName = 64;
// The server's errors for a database that is not there (unknown, or none selected).
constexpr unsigned kUnknownDatabase = 1049;
constexpr unsigned kNoDatabase = 1046;

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The message for a worksheet that the workbook could not give: its description made
// readable, naming the worksheet.
std::string worksheetFailureMessage(std::string description, const std::string& sheet) {
  const bool tooLong = description.find("is too long") != std::string::npos;
  description = replaceAll(std::move(description),
                           "[MySQL][ODBC 5.1 Driver][mysqld-5.0.41-community-nt]", "");
  description = replaceAll(std::move(description), "Identifier", "Column");
  description = replaceAll(std::move(description), "is too long", "");
  return description + " in " + sheet + (tooLong ? " is too long." : ".");
}

// Lower-cased ".xls" at the end: the workbook's kind holds no row past 65536.
bool isXlsPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".xls";
}

constexpr std::uint32_t kXlsRows = 65536;
// The bytes of row values per replicated fragment of a worksheet's transaction on a Galera
// cluster node, or per commit where the node cannot replicate in fragments.
constexpr std::uint64_t kWriteSetBytes = 4u << 20;

std::optional<std::uint64_t> unsignedValue(const std::optional<std::string>& text) {
  std::uint64_t value = 0;
  if (!text ||
      std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string refusedRowsMessage(const std::vector<RefusedRow>& refused, std::size_t lineLimit) {
  std::string text = std::to_string(refused.size()) + " row(s) could not be written:";
  const std::size_t shown = std::min(refused.size(), lineLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    text += "\nWorksheet '" + refused[i].worksheet + "', row " + std::to_string(refused[i].row) +
            ": " + refused[i].reason;
  }
  if (shown < refused.size()) {
    text += "\n\u2026 and " + std::to_string(refused.size() - shown) + " more.";
  }
  return text;
}

// One run's state; lives for the duration of ConversionRun::run.
class ConversionRun::Pass {
 public:
  Pass(ConversionRun& run, const ConversionRequest& request)
      : m_run(run),
        m_destination(run.m_destination),
        m_observer(run.m_observer),
        m_request(request),
        m_maxRow(isXlsPath(request.workbookPath) ? kXlsRows : excel::kMaxRows),
        m_headerRow(std::max<std::uint32_t>(request.headerRow, 1)) {}

  ConversionSummary run();

 private:
  enum class ItemResult { Converted, Skipped, EndRun };

  class StreamedSheet;
  // How the rows of one table ended.
  struct RowsOutcome {
    mysql::Status failure = mysql::Status::ok();
    bool stopped = false;
    std::uint64_t written = 0;
    std::size_t refusedBefore = 0;
    // Some of the rows were committed before the end (a widening of the table, or the
    // bounded commits of a cluster node): only dropping the table undoes them.
    bool committed = false;
  };

  ItemResult convertItem(excel::Workbook& workbook, const WorksheetChoice& item);
  // The worksheet read row by row while its rows go to the server; nothing when its rows
  // came out of order (the stored way must take it over).
  std::optional<ItemResult> convertStreamed(const excel::Worksheet& sheet);
  // The worksheet read whole, then written.
  ItemResult convertStored(const excel::Worksheet& sheet);
  ItemResult emptyWorksheet();
  // On a Galera cluster node, keeps every write set within the node's limits: a
  // worksheet's transaction is replicated in fragments of bounded size as its rows go in,
  // or, where the node cannot do that or limits the rows of a transaction, committed in
  // bounded steps. The session's reads also wait until the node has applied what the
  // cluster committed before them, so that a database converted through another node is
  // seen.
  void fitClusterNode();
  // Makes `writer` commit in bounded steps when the node needs it.
  void boundCommits(RowWriter& writer) const;
  // A block that ends above the header row: no table to make.
  ItemResult endsAboveHeader(std::uint32_t lastRow);
  // Creates the table with `names` made from `headers`; nothing when it was created, else
  // how the item ends (reported).
  std::optional<ItemResult> createTable(const std::string& table,
                                        std::span<const std::string> headers,
                                        std::span<const ColumnStats> stats,
                                        std::vector<std::string>& names);
  ItemResult tableRefused(const mysql::Status& status);
  // `status` with the server's warnings about the statement that failed, if any.
  mysql::Status withWarnings(const mysql::Status& status);
  // The observer's start of the rows, and the transaction they go in.
  mysql::Status beginRows(std::uint32_t lastRow);
  void reportProgress(std::uint32_t row, std::uint32_t lastRow);
  // Commits the rows written, or ends the item as the outcome says (the writer settled).
  ItemResult rowsEnded(RowsOutcome outcome, const std::string& table, std::uint32_t lastRow);
  ItemResult writeRows(const excel::Worksheet& sheet, const WorksheetBlock& block,
                       const std::string& table, const std::vector<std::string>& names);
  // `left` says what became of the worksheet's table, when one was made.
  ItemResult connectionLostDuring(const mysql::Status& status, std::string_view left = {});
  // The current worksheet's rows failed as a whole (the connection is gone, or the server
  // ended the transaction): undoes what the connection still can, and ends the run with the
  // server's reason. `table` is empty when none was created yet.
  ItemResult rowsFailed(const mysql::Status& status, const std::string& table,
                        const RowsOutcome& outcome);
  // A statement that the server could not run for the server's own sake ends the run, the
  // current worksheet skipped for `reason` (none when it is empty).
  ItemResult serverEnded(const mysql::Status& status, std::string reason);
  void skip(std::string reason, bool empty = false);
  // Rolls back the current worksheet's rows and drops its table; the drop's outcome.
  mysql::Status discardTable(const std::string& table, std::size_t refusedBefore);
  void itemFinished(bool counted);
  bool stopRequested() const { return m_run.m_stopRequested.load(); }
  ConversionSummary finish(RunEnd end, std::string_view message = {});
  std::string uniqueTableName(const std::string& sheetName);

  ConversionRun& m_run;
  Destination& m_destination;
  ConversionObserver& m_observer;
  const ConversionRequest& m_request;
  const std::uint32_t m_maxRow;
  // The row that names the columns; the rows above it are left out.
  const std::uint32_t m_headerRow;
  ConversionSummary m_summary;
  Clock::time_point m_started = Clock::now();
  std::size_t m_finished = 0;
  std::string m_currentSheet;
  // The message that ends a run cut short by a worksheet.
  std::string m_endMessage;
  std::unordered_set<std::string> m_tableKeys;
  // When the current worksheet's conversion began, and its columns named otherwise than
  // their headers.
  Clock::time_point m_itemStarted;
  std::vector<ConvertedWorksheet::AdjustedColumn> m_adjustedColumns;
  // When the current worksheet's progress was last reported.
  Clock::time_point m_lastProgress;
  // Rows and bytes per commit on a cluster node that needs commits in bounded steps; 0 when
  // a worksheet is one transaction.
  std::uint64_t m_commitRows = 0;
  std::size_t m_commitBytes = 0;
};

ConversionSummary ConversionRun::run(const ConversionRequest& request) {
  m_stopRequested.store(false);
  Pass pass(*this, request);
  return pass.run();
}

ConversionRun::ConversionRun(Destination& destination, ConversionObserver& observer)
    : m_destination(destination), m_observer(observer) {}

ConversionSummary ConversionRun::Pass::run() {
  for (const WorksheetChoice& item : m_request.items) m_summary.tickedCount += item.ticked;

  fitClusterNode();
  const Preparation prep =
      PrepareDestinationDatabase(m_destination, m_request.databaseName, m_observer);
  m_summary.databaseName = prep.databaseName;
  m_summary.location = prep.location;
  if (prep.state == PrepState::PrepAbandoned) return finish(RunEnd::Abandoned);
  if (prep.state == PrepState::PrepFailed) return finish(RunEnd::Recovered);

  m_observer.progressStarted(m_request.items.size(), m_summary.tickedCount);

  excel::Application application;
  excel::Workbook workbook{nullptr};
  try {
    excel::OpenOptions options = m_request.workbookOptions;
    // A server beside us needs the core a read-ahead thread would take.
    if (m_destination.sharesThisMachine()) options.readAhead = false;
    workbook = application.Workbooks().Open(m_request.workbookPath, options);
  } catch (const excel::AutomationError& error) {
    const std::string description(trimmedText(error.description()));
    if (description.empty()) return finish(RunEnd::Ended, kInUseMessage);
    m_observer.showMessage(description, MessageKind::Stop);
    return finish(RunEnd::Recovered);
  }

  for (const WorksheetChoice& item : m_request.items) {
    if (stopRequested()) return finish(RunEnd::Stopped);
    if (!item.ticked) {
      itemFinished(false);
      continue;
    }
    m_currentSheet = item.name;
    m_itemStarted = Clock::now();
    ItemResult result;
    try {
      result = convertItem(workbook, item);
    } catch (const excel::AutomationError& error) {
      const std::string description(trimmedText(error.description()));
      if (description.empty()) return finish(RunEnd::Ended, kInUseMessage);
      // The workbook could not give this worksheet: say so and go on with the next.
      m_observer.activityStopped();
      skip(description);
      m_observer.showMessage(worksheetFailureMessage(description, m_currentSheet),
                             MessageKind::Stop);
      itemFinished(false);
      continue;
    }
    if (result == ItemResult::EndRun) return finish(m_summary.end, m_endMessage);
  }

  workbook.Close(false);
  application.Quit();
  return finish(RunEnd::Completed, kCompletedMessage);
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::convertItem(excel::Workbook& workbook,
                                                                 const WorksheetChoice& item) {
  const excel::Worksheet sheet = workbook.Sheets().Item(item.sheetNumber).Worksheet();
  if (m_destination.overlapsReading()) {
    if (const std::optional<ItemResult> streamed = convertStreamed(sheet)) return *streamed;
    // The file's rows came out of order: what was sent is gone; read the sheet whole.
  }
  return convertStored(sheet);
}

void ConversionRun::Pass::fitClusterNode() {
  mysql::Rows node;
  if (!m_destination.query("select @@wsrep_on, @@wsrep_max_ws_rows, @@wsrep_max_ws_size", node)
           .isOk() ||
      node.empty() || node[0].size() < 3 || node[0][0].value_or("") != "1") {
    return;  // not a cluster node (or a server without Galera at all)
  }
  // Reads only: the checks of the database and its tables, not the rows' statements.
  m_destination.execute("set session wsrep_sync_wait = 1");

  // One write set per worksheet would carry a million-row sheet whole: past the node's
  // write-set limits (wsrep_max_ws_size, wsrep_max_ws_rows), or stalling the cluster while
  // it is certified.
  const std::uint64_t maxRows = unsignedValue(node[0][1]).value_or(0);
  const std::uint64_t maxBytes = unsignedValue(node[0][2]).value_or(0);
  const std::uint64_t bytes = std::max<std::uint64_t>(
      1, maxBytes > 0 ? std::min(kWriteSetBytes, maxBytes / 4) : kWriteSetBytes);
  // Streaming replication (MariaDB 10.4 and later) certifies and applies the transaction in
  // fragments as its rows go in; it still commits, or rolls back, as one, so a worksheet
  // counts as converted only once all its rows are in. Before 10.4 the variables are
  // unknown. (A connection lost here ends the run at the database's preparation.)
  if (maxRows == 0 && m_destination
                          .execute("set session wsrep_trx_fragment_unit = 'bytes', "
                                   "wsrep_trx_fragment_size = " +
                                   std::to_string(bytes))
                          .isOk()) {
    return;
  }
  // The node counts a transaction's rows however it replicates them: commits in bounded
  // steps keep each within the limits. The worksheet's table is still dropped when it is
  // not converted to its end, and it counts as converted only once its last rows are
  // committed; meanwhile the other nodes see its rows arrive step by step.
  m_commitRows = maxRows > 0 ? std::max<std::uint64_t>(1, maxRows / 2) : UINT64_MAX;
  m_commitBytes = static_cast<std::size_t>(bytes);
}

void ConversionRun::Pass::boundCommits(RowWriter& writer) const {
  if (m_commitBytes > 0) writer.commitEvery(m_commitRows, m_commitBytes);
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::emptyWorksheet() {
  m_observer.waitOver();
  skip("empty worksheet", true);
  itemFinished(false);
  return ItemResult::Skipped;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::endsAboveHeader(std::uint32_t lastRow) {
  m_observer.waitOver();
  skip("its rows end at row " + std::to_string(lastRow) + ", above the header row " +
           std::to_string(m_headerRow),
       true);
  itemFinished(false);
  return ItemResult::Skipped;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::convertStored(const excel::Worksheet& sheet) {
  const std::optional<WorksheetBlock> block = worksheetBlock(sheet, m_maxRow);
  if (!block) return emptyWorksheet();

  // Column names from the header row, and what each column's values need of its type.
  std::vector<std::string> headers(block->columnCount);
  std::vector<ColumnStats> stats(block->columnCount);
  std::uint32_t lastRow = block->lastRow;
  std::uint32_t firstTextRow = 0;
  sheet.Range(excel::cellAddress(1, 1), excel::cellAddress(lastRow, block->columnCount))
      .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view text) {
        if (firstTextRow == 0) firstTextRow = row;
        if (block->fallbackMode && row > firstTextRow) return;
        if (row == m_headerRow) {
          headers[column - 1] = text;
        } else if (row > m_headerRow) {
          stats[column - 1].add(text);
        }
      });
  if (block->fallbackMode && firstTextRow != 0) lastRow = std::min(lastRow, firstTextRow);
  if (lastRow < m_headerRow) return endsAboveHeader(lastRow);

  const std::string table = uniqueTableName(sheet.Name());
  std::vector<std::string> names;
  if (const std::optional<ItemResult> failed = createTable(table, headers, stats, names)) {
    return *failed;
  }
  WorksheetBlock rows = *block;
  rows.lastRow = lastRow;
  return writeRows(sheet, rows, table, names);
}

std::optional<ConversionRun::Pass::ItemResult> ConversionRun::Pass::createTable(
    const std::string& table, std::span<const std::string> headers,
    std::span<const ColumnStats> stats, std::vector<std::string>& names) {
  std::string longHeader;
  for (const std::string& header : headers) {
    const std::string_view trimmed = trimmedText(header);
    if (utf8::characterCount(trimmed) > kLongestColumnName) longHeader = trimmed;
  }
  names = columnNames(headers).names;
  m_adjustedColumns.clear();
  for (std::size_t j = 0; j < names.size(); ++j) {
    const std::string_view header = trimmedText(headers[j]);
    if (!header.empty() && header != names[j]) {
      m_adjustedColumns.push_back(
          {static_cast<std::uint32_t>(j + 1), std::string(header), names[j]});
    }
  }

  m_observer.waitOver();
  const mysql::Status created =
      m_destination.execute(createStatement(table, columnDefinitions(names, stats)));
  if (created.isOk()) {
    m_tableKeys.insert(identifierKey(table));
    return std::nullopt;
  }
  if (transactionCannotGoOn(created)) return serverEnded(created, created.message());
  if (!longHeader.empty()) {
    m_observer.activityStopped();
    const std::string message = longHeader.find('\x01') != std::string::npos
                                    ? std::string(kCorruptedMessage)
                                    : "Column name '" + longHeader + "' in " + table +
                                          " is too long.";
    m_observer.showMessage(message, MessageKind::Stop);
    skip(message);
    return ItemResult::Skipped;
  }
  if (created.code() == kUnknownDatabase || created.code() == kNoDatabase) {
    skip(std::string(kDatabaseGoneMessage));
    m_endMessage = kDatabaseGoneMessage;
    m_summary.end = RunEnd::Ended;
    return ItemResult::EndRun;
  }
  return tableRefused(withWarnings(created));
}

mysql::Status ConversionRun::Pass::withWarnings(const mysql::Status& status) {
  // The error alone can be too terse to act on: a cluster node that requires primary keys
  // says only "Galera replication not supported", and why in a warning beside it.
  mysql::Rows warnings;
  if (!m_destination.query("show warnings", warnings).isOk()) return status;
  std::string more;
  for (const mysql::Row& warning : warnings) {
    if (warning.size() < 3 || !warning[2] ||
        warning[1].value_or("") == std::to_string(status.code())) {
      continue;
    }
    more += (more.empty() ? "" : " ") + *warning[2];
  }
  if (more.empty()) return status;
  return mysql::Status::failure(status.code(), status.message() + " (" + more + ")");
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::tableRefused(const mysql::Status& status) {
  const std::string message =
      "Worksheet '" + m_currentSheet + "' could not be created as a table.\n" + status.message();
  m_observer.showMessage(message, MessageKind::Stop);
  skip(status.message());
  itemFinished(false);
  return ItemResult::Skipped;
}

mysql::Status ConversionRun::Pass::beginRows(std::uint32_t lastRow) {
  m_observer.rowsStarted(m_currentSheet);
  m_observer.rowsProgress(m_currentSheet, 1, lastRow);
  m_lastProgress = Clock::now();

  // The session keeps its unique and foreign key checks. With both off, InnoDB fills an
  // empty table in bulk (one undo record for the table), but until the commit its statistics
  // task then reopens the table again and again: on a million rows that cost the server more
  // processor time than inserting them. Rows inserted one by one cost a rollback more, and
  // nothing else.
  return m_destination.execute("start transaction");
}

void ConversionRun::Pass::reportProgress(std::uint32_t row, std::uint32_t lastRow) {
  if (Clock::now() - m_lastProgress > std::chrono::milliseconds(100)) {
    m_observer.rowsProgress(m_currentSheet, row, lastRow);
    m_lastProgress = Clock::now();
  }
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::rowsEnded(RowsOutcome outcome,
                                                               const std::string& table,
                                                               std::uint32_t lastRow) {
  if (!outcome.failure.isOk()) return rowsFailed(outcome.failure, table, outcome);
  if (outcome.stopped) {
    discardTable(table, outcome.refusedBefore);
    skip("stopped before its rows were all written; nothing of it was kept");
    m_summary.end = RunEnd::Stopped;
    return ItemResult::EndRun;
  }
  if (mysql::Status committed = m_destination.execute("commit"); !committed.isOk()) {
    // The transaction is gone with its rows: the worksheet was not converted.
    return rowsFailed(committed, table, outcome);
  }
  m_observer.rowsProgress(m_currentSheet, lastRow, lastRow);
  m_summary.converted.push_back(m_currentSheet);
  m_summary.tables.push_back(
      {m_currentSheet, table, outcome.written,
       std::chrono::duration<double>(Clock::now() - m_itemStarted).count(), m_adjustedColumns});
  m_summary.rowsWritten += outcome.written;
  m_summary.rowsLeftOut += m_headerRow - 1;
  m_observer.worksheetConverted(m_currentSheet, outcome.written);
  itemFinished(true);
  return ItemResult::Converted;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::writeRows(
    const excel::Worksheet& sheet, const WorksheetBlock& block, const std::string& table,
    const std::vector<std::string>& names) {
  if (mysql::Status begun = beginRows(block.lastRow); !begun.isOk()) {
    RowsOutcome none;
    none.refusedBefore = m_summary.refused.size();
    return rowsFailed(begun, table, none);
  }
  RowsOutcome outcome;
  outcome.refusedBefore = m_summary.refused.size();
  RowWriter writer(m_destination, insertHead(table, names), names.size(), m_currentSheet,
                   m_summary.refused);
  boundCommits(writer);
  std::vector<std::string> cells(block.columnCount);

  // Rows are assembled from the sheet's non-empty texts; the rows between them are rows of
  // empty texts.
  std::uint32_t assembling = m_headerRow + 1;
  auto finishRow = [&]() {
    if (!outcome.failure.isOk() || outcome.stopped) return;
    outcome.failure = writer.addRow(assembling, cells);
    for (std::string& cell : cells) cell.clear();
    ++assembling;
    if (stopRequested()) outcome.stopped = true;
    if ((assembling & 0xFF) == 0) reportProgress(assembling - 1, block.lastRow);
  };
  try {
    for (std::uint32_t first = m_headerRow + 1;
         first <= block.lastRow && outcome.failure.isOk() && !outcome.stopped;
         first += kRowsPerWalk) {
      const std::uint32_t last = std::min(block.lastRow, first + kRowsPerWalk - 1);
      sheet.Range(excel::cellAddress(first, 1), excel::cellAddress(last, block.columnCount))
          .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view text) {
            while (assembling < row && outcome.failure.isOk() && !outcome.stopped) finishRow();
            if (!outcome.failure.isOk() || outcome.stopped) return;
            cells[column - 1].assign(text);
          });
      while (assembling <= last && outcome.failure.isOk() && !outcome.stopped) finishRow();
    }
  } catch (const excel::AutomationError&) {
    // Nothing of a worksheet that could not be read to its end is kept.
    writer.discard();
    discardTable(table, outcome.refusedBefore);
    throw;
  }
  if (outcome.failure.isOk() && !outcome.stopped) outcome.failure = writer.flush();
  if (!outcome.failure.isOk() || outcome.stopped) writer.discard();
  outcome.written = writer.rowsWritten();
  outcome.committed = writer.committedAny();
  return rowsEnded(outcome, table, block.lastRow);
}

// One worksheet converted while it is read: its first rows are held until the table's shape
// can be told from them (the whole sheet, when it is small), then the table is created and
// every later row goes to the server as soon as it is read. A later row that needs more of
// the table (a column beyond those created, a value longer than its column's type holds, a
// sheet that passes 64 columns) widens it first; rows already sent keep their values.
class ConversionRun::Pass::StreamedSheet final : public excel::RowReceiver {
 public:
  StreamedSheet(Pass& pass, std::string table)
      : m_pass(pass), m_table(std::move(table)), m_nextRow(pass.m_headerRow + 1) {}
  ~StreamedSheet() override { abandon(); }
  StreamedSheet(const StreamedSheet&) = delete;
  StreamedSheet& operator=(const StreamedSheet&) = delete;

  bool row(std::uint32_t row, std::span<const excel::StreamedCell> cells,
           const excel::StreamedShape& shape, const excel::StreamProgress& progress) override;

  // After a complete stream: the block is now known exactly; the rest of it goes out and
  // the rows are committed. After a stopped one: how the receiver ended it.
  ItemResult finish(const excel::StreamResult& result);
  // Drops what was sent: the pending rows and, once created, the table.
  void abandon();

 private:
  // Rows held before the table exists: their cells' texts back to back.
  struct HeldCell {
    std::uint32_t column;
    std::uint32_t length;
  };
  struct HeldRow {
    std::uint32_t row;
    std::size_t firstCell;
  };

  // Rows held at most before the table's shape is decided from them.
  static constexpr std::size_t kHeldRows = 2048;
  static constexpr std::size_t kHeldBytes = 4u << 20;

  void take(std::uint32_t row, std::span<const excel::StreamedCell> cells);
  bool create(const WorksheetBlock& block);
  // Widens the table to `columnCount` columns and the types its values now need; false when
  // the item ended.
  bool fit(std::uint32_t columnCount);
  bool needsWidening(std::uint32_t columnCount, std::span<const excel::StreamedCell> cells) const;
  bool send(std::uint32_t row, std::span<const excel::StreamedCell> cells);
  bool sendHeld();
  // Sends the rows of empty texts before `row`; false when the item ended.
  bool sendEmptyRowsBefore(std::uint32_t row);
  bool addRow(std::uint32_t row);
  bool ended() const { return m_result.has_value() || !m_failure.isOk() || m_stopped; }
  std::uint32_t provisionalColumns() const;
  std::uint32_t estimatedLastRow(std::uint32_t row) const;
  bool settleWriter();

  Pass& m_pass;
  const std::string m_table;
  excel::StreamedShape m_shape;
  excel::StreamProgress m_progress;
  std::optional<ProbeCell> m_probe;
  // Row 1's texts, by column.
  std::vector<std::string> m_headers;
  std::vector<ColumnStats> m_stats;
  // The first row that shows text (the single-cell shape ends there).
  std::uint32_t m_firstTextRow = 0;

  std::vector<HeldRow> m_held;
  std::vector<HeldCell> m_heldCells;
  std::string m_heldText;

  bool m_created = false;
  std::vector<std::string> m_names;
  std::vector<std::string_view> m_types;
  std::unique_ptr<RowWriter> m_writer;
  // The row being sent: views of its texts, valid while it is added.
  std::vector<std::string_view> m_cells;
  // The next spreadsheet row to send.
  std::uint32_t m_nextRow;
  std::uint32_t m_progressTotal = 0;
  RowsOutcome m_outcome;
  mysql::Status m_failure = mysql::Status::ok();
  bool m_stopped = false;
  // How the item ended when the table could not be made or widened.
  std::optional<ItemResult> m_result;
};

bool ConversionRun::Pass::StreamedSheet::row(std::uint32_t row,
                                             std::span<const excel::StreamedCell> cells,
                                             const excel::StreamedShape& shape,
                                             const excel::StreamProgress& progress) {
  m_shape = shape;
  m_progress = progress;
  if (m_pass.stopRequested()) {
    m_stopped = true;
    return false;
  }
  take(row, cells);
  if (!m_created) {
    if (row > m_pass.m_headerRow && row <= m_pass.m_maxRow) {
      m_held.push_back({row, m_heldCells.size()});
      for (const excel::StreamedCell& cell : cells) {
        m_heldCells.push_back({cell.column, static_cast<std::uint32_t>(cell.text.size())});
        m_heldText.append(cell.text);
      }
    }
    // The shape is decided once the probe's rows and the header row are past and enough
    // rows are seen.
    if (probeOpen(row) || row <= m_pass.m_headerRow ||
        (m_held.size() < kHeldRows && m_heldText.size() < kHeldBytes)) {
      return true;
    }
    if (!create(WorksheetBlock{row, provisionalColumns(), false}) || !sendHeld()) return false;
    return true;
  }
  // Rows past the kind's last are not written, but their cells widen the block.
  const bool written = row <= m_pass.m_maxRow;
  const std::uint32_t columns = provisionalColumns();
  if (needsWidening(columns, written ? cells : std::span<const excel::StreamedCell>()) &&
      !fit(columns)) {
    return false;
  }
  return !written || send(row, cells);
}

void ConversionRun::Pass::StreamedSheet::take(std::uint32_t row,
                                              std::span<const excel::StreamedCell> cells) {
  if (cells.empty()) return;
  if (!m_probe && probeOpen(row)) {
    for (const excel::StreamedCell& cell : cells) {
      if (withinProbe(row, cell.column)) {
        m_probe = ProbeCell{row, cell.column};
        break;
      }
    }
  }
  if (m_firstTextRow == 0) m_firstTextRow = row;
  if (row == m_pass.m_headerRow) {
    m_headers.resize(cells.back().column);
    for (const excel::StreamedCell& cell : cells) m_headers[cell.column - 1] = cell.text;
  } else if (row > m_pass.m_headerRow && row <= m_pass.m_maxRow) {
    if (m_stats.size() < cells.back().column) m_stats.resize(cells.back().column);
    for (const excel::StreamedCell& cell : cells) m_stats[cell.column - 1].add(cell.text);
  }
}

std::uint32_t ConversionRun::Pass::StreamedSheet::provisionalColumns() const {
  // What the block's width is when the cells so far are all there is; it only grows as
  // cells further right, or further left (the shape is shifted by the probe), turn up.
  const std::optional<WorksheetBlock> block = blockOf(m_shape, m_probe, m_pass.m_maxRow);
  return block ? block->columnCount : 0;
}

std::uint32_t ConversionRun::Pass::StreamedSheet::estimatedLastRow(std::uint32_t row) const {
  std::uint64_t total = m_progress.declaredLastRow;
  if (total == 0 && m_progress.bytesDone > 0 && m_progress.bytesTotal > m_progress.bytesDone) {
    total = std::uint64_t{row} * m_progress.bytesTotal / m_progress.bytesDone;
  }
  // Never below the rows already read, never beyond the rows the kind holds.
  total = std::max<std::uint64_t>(std::min<std::uint64_t>(total, m_pass.m_maxRow), row);
  return static_cast<std::uint32_t>(total);
}

bool ConversionRun::Pass::StreamedSheet::create(const WorksheetBlock& block) {
  m_headers.resize(block.columnCount);
  m_stats.resize(block.columnCount);
  std::optional<ItemResult> failed = m_pass.createTable(m_table, m_headers, m_stats, m_names);
  if (failed) {
    m_result = *failed;
    return false;
  }
  m_created = true;
  m_types.clear();
  for (const ColumnStats& stats : m_stats) m_types.push_back(columnType(stats, m_names.size()));
  m_progressTotal = estimatedLastRow(block.lastRow);
  if (mysql::Status begun = m_pass.beginRows(m_progressTotal); !begun.isOk()) {
    m_failure = begun;
    return false;
  }
  m_outcome.refusedBefore = m_pass.m_summary.refused.size();
  m_writer = std::make_unique<RowWriter>(m_pass.m_destination, insertHead(m_table, m_names),
                                         m_names.size(), m_pass.m_currentSheet,
                                         m_pass.m_summary.refused);
  m_pass.boundCommits(*m_writer);
  m_cells.assign(m_names.size(), std::string_view());
  return true;
}

bool ConversionRun::Pass::StreamedSheet::needsWidening(
    std::uint32_t columnCount, std::span<const excel::StreamedCell> cells) const {
  if (columnCount > m_names.size()) return true;
  for (const excel::StreamedCell& cell : cells) {
    if (columnType(m_stats[cell.column - 1], columnCount) != m_types[cell.column - 1]) return true;
  }
  return false;
}

bool ConversionRun::Pass::StreamedSheet::settleWriter() {
  m_failure = m_writer->flush();
  m_outcome.written += m_writer->rowsWritten();
  m_outcome.committed = m_outcome.committed || m_writer->committedAny();
  m_writer.reset();
  return m_failure.isOk();
}

bool ConversionRun::Pass::StreamedSheet::fit(std::uint32_t columnCount) {
  columnCount = std::max<std::uint32_t>(columnCount, static_cast<std::uint32_t>(m_names.size()));
  m_headers.resize(columnCount);
  m_stats.resize(columnCount);
  const std::vector<std::string> names = columnNames(m_headers).names;
  std::vector<std::string_view> types;
  for (const ColumnStats& stats : m_stats) types.push_back(columnType(stats, columnCount));
  const std::string widen = widenStatement(m_table, names, m_types, types);
  if (widen.empty()) return true;

  // The rows sent so far go in first; a change of the table's definition commits them, so
  // that from here on a rolled-back worksheet is undone by dropping its table alone.
  if (!settleWriter()) return false;
  Destination& destination = m_pass.m_destination;
  mysql::Status changed = destination.execute(widen);
  if (changed.isOk() && names.size() > m_names.size()) {
    changed = destination.execute(addedDefaultsStatement(m_table, names, m_names.size()));
  }
  if (!changed.isOk()) {
    if (transactionCannotGoOn(changed)) {
      m_failure = changed;
    } else {
      // What the server refuses of the widened table it would have refused at its creation.
      const mysql::Status refused = m_pass.withWarnings(changed);
      m_pass.discardTable(m_table, m_outcome.refusedBefore);
      m_created = false;
      m_result = m_pass.tableRefused(refused);
    }
    return false;
  }
  // The change of definition committed the rows before it.
  m_outcome.committed = m_outcome.committed || m_outcome.written > 0;
  if (mysql::Status begun = destination.execute("start transaction"); !begun.isOk()) {
    m_failure = begun;
    return false;
  }
  m_names = names;
  m_types = std::move(types);
  m_cells.assign(m_names.size(), std::string_view());
  m_writer = std::make_unique<RowWriter>(destination, insertHead(m_table, m_names),
                                         m_names.size(), m_pass.m_currentSheet,
                                         m_pass.m_summary.refused);
  m_pass.boundCommits(*m_writer);
  return true;
}

bool ConversionRun::Pass::StreamedSheet::addRow(std::uint32_t row) {
  m_failure = m_writer->addRow(row, m_cells);
  if (!m_failure.isOk()) return false;
  m_nextRow = row + 1;
  if (m_pass.stopRequested()) {
    m_stopped = true;
    return false;
  }
  if ((row & 0xFF) == 0) {
    m_progressTotal = std::max(m_progressTotal, estimatedLastRow(row));
    m_pass.reportProgress(row, m_progressTotal);
  }
  return true;
}

bool ConversionRun::Pass::StreamedSheet::sendEmptyRowsBefore(std::uint32_t row) {
  while (m_nextRow < row) {
    if (!addRow(m_nextRow)) return false;
  }
  return true;
}

bool ConversionRun::Pass::StreamedSheet::send(std::uint32_t row,
                                              std::span<const excel::StreamedCell> cells) {
  if (!sendEmptyRowsBefore(row)) return false;
  for (const excel::StreamedCell& cell : cells) m_cells[cell.column - 1] = cell.text;
  const bool sent = addRow(row);
  for (const excel::StreamedCell& cell : cells) m_cells[cell.column - 1] = {};
  return sent;
}

bool ConversionRun::Pass::StreamedSheet::sendHeld() {
  std::vector<excel::StreamedCell> cells;
  std::size_t textAt = 0;
  for (std::size_t r = 0; r < m_held.size(); ++r) {
    const std::size_t end = r + 1 < m_held.size() ? m_held[r + 1].firstCell : m_heldCells.size();
    cells.clear();
    for (std::size_t i = m_held[r].firstCell; i < end; ++i) {
      cells.push_back({m_heldCells[i].column,
                       std::string_view(m_heldText).substr(textAt, m_heldCells[i].length)});
      textAt += m_heldCells[i].length;
    }
    if (!send(m_held[r].row, cells)) return false;
  }
  m_held = {};
  m_heldCells = {};
  m_heldText = {};
  return true;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::StreamedSheet::finish(
    const excel::StreamResult& result) {
  if (result.end == excel::StreamEnd::Complete && !ended()) {
    m_shape = result.shape;
    m_progress = result.progress;
    std::optional<WorksheetBlock> block = blockOf(m_shape, m_probe, m_pass.m_maxRow);
    if (!block) return m_pass.emptyWorksheet();
    if (block->fallbackMode && m_firstTextRow != 0) {
      block->lastRow = std::min(block->lastRow, m_firstTextRow);
    }
    if (block->lastRow < m_pass.m_headerRow) return m_pass.endsAboveHeader(block->lastRow);
    if (!m_created) {
      // The whole sheet was held: the table is made once, with its final shape.
      while (!m_held.empty() && m_held.back().row > block->lastRow) {
        m_heldCells.resize(m_held.back().firstCell);
        m_held.pop_back();
      }
      if (create(*block)) sendHeld();
    } else {
      fit(block->columnCount);
    }
    m_progressTotal = block->lastRow;
    if (!ended()) sendEmptyRowsBefore(block->lastRow + 1);
    if (!ended()) settleWriter();
  } else if (result.end == excel::StreamEnd::Stopped && !ended()) {
    m_stopped = true;
  }
  if (m_result) return *m_result;
  if (!m_created) {
    // Stopped or cut off before the table was made: nothing was written.
    if (!m_failure.isOk()) return m_pass.rowsFailed(m_failure, {}, m_outcome);
    m_pass.skip("stopped before its rows were all written; nothing of it was kept");
    m_pass.m_summary.end = RunEnd::Stopped;
    return ItemResult::EndRun;
  }
  if (m_writer) {
    m_writer->discard();
    m_outcome.written += m_writer->rowsWritten();
    m_outcome.committed = m_outcome.committed || m_writer->committedAny();
    m_writer.reset();
  }
  m_created = false;
  m_outcome.failure = m_failure;
  m_outcome.stopped = m_stopped;
  return m_pass.rowsEnded(m_outcome, m_table, m_progressTotal);
}

void ConversionRun::Pass::StreamedSheet::abandon() {
  if (m_writer) {
    m_writer->discard();
    m_writer.reset();
  }
  if (m_created) {
    m_pass.discardTable(m_table, m_outcome.refusedBefore);
    m_created = false;
  }
}

std::optional<ConversionRun::Pass::ItemResult> ConversionRun::Pass::convertStreamed(
    const excel::Worksheet& sheet) {
  StreamedSheet streamed(*this, uniqueTableName(sheet.Name()));
  // A worksheet that cannot be read to its end keeps nothing: the destructor drops it.
  const excel::StreamResult result = sheet.StreamRows(streamed);
  if (result.end == excel::StreamEnd::Unordered) return std::nullopt;
  return streamed.finish(result);
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::connectionLostDuring(
    const mysql::Status& status, std::string_view left) {
  skip("the connection with the server was lost: " + status.message() + std::string(left));
  m_endMessage = std::string(kConnectionLostMessage) + status.message();
  m_summary.end = RunEnd::Ended;
  return ItemResult::EndRun;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::rowsFailed(const mysql::Status& status,
                                                                const std::string& table,
                                                                const RowsOutcome& outcome) {
  if (connectionLost(status)) {
    // Nothing can drop the table now; the server rolls back what was not committed.
    if (table.empty()) return connectionLostDuring(status);
    return connectionLostDuring(
        status, "; its table " + mysql::quoteIdentifier(table) + " was left on the server" +
                    (outcome.committed ? ", with the rows committed before" : ", empty"));
  }
  // The server ended the transaction, or takes no more work: what the connection can still
  // undo is undone, as for a stopped worksheet.
  std::string reason = status.message();
  if (table.empty()) return serverEnded(status, std::move(reason));
  const mysql::Status dropped = discardTable(table, outcome.refusedBefore);
  if (dropped.isOk()) return serverEnded(status, reason + "; nothing of it was kept");
  reason += "; its table " + mysql::quoteIdentifier(table) +
            " could not be dropped and was left on the server: " + dropped.message();
  // The drop's answer is the server's state now: a cluster node whose transaction was
  // rolled back as it left the cluster says so only from then on.
  const bool nodeState = transactionCannotGoOn(dropped) && !connectionLost(dropped);
  return serverEnded(nodeState ? dropped : status, std::move(reason));
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::serverEnded(const mysql::Status& status,
                                                                 std::string reason) {
  if (connectionLost(status)) return connectionLostDuring(status);
  if (!reason.empty()) skip(std::move(reason));
  m_endMessage = std::string(kServerEndedMessage) + status.message();
  m_summary.end = RunEnd::Ended;
  return ItemResult::EndRun;
}

mysql::Status ConversionRun::Pass::discardTable(const std::string& table,
                                                std::size_t refusedBefore) {
  m_destination.execute("rollback");
  mysql::Status dropped = m_destination.execute("drop table " + mysql::quoteIdentifier(table));
  m_summary.refused.resize(refusedBefore);
  m_tableKeys.erase(identifierKey(table));
  return dropped;
}

void ConversionRun::Pass::skip(std::string reason, bool empty) {
  SkippedWorksheet skipped{m_currentSheet, std::move(reason), empty};
  m_observer.worksheetSkipped(skipped);
  m_summary.skipped.push_back(std::move(skipped));
}

void ConversionRun::Pass::itemFinished(bool counted) {
  if (counted) ++m_finished;
  m_observer.itemFinished(m_finished, m_summary.tickedCount, counted);
}

std::string ConversionRun::Pass::uniqueTableName(const std::string& sheetName) {
  // Two sheet names can become one table name once adjusted for the server ("Data😀" and
  // "Data😁" both give "Data_"): the later one gets a number.
  const std::string base = tableName(sheetName).text;
  std::string name = base;
  for (int n = 2; m_tableKeys.count(identifierKey(name)) != 0; ++n) {
    name = base + "_" + std::to_string(n);
  }
  return name;
}

ConversionSummary ConversionRun::Pass::finish(RunEnd end, std::string_view message) {
  m_summary.end = end;
  m_summary.seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
  const bool summaryPage =
      end == RunEnd::Completed || end == RunEnd::Ended || end == RunEnd::Stopped;
  if (summaryPage) {
    m_observer.activityStopped();
    m_observer.runFinishing();
  }
  if (!message.empty()) {
    m_observer.showMessage(std::string(message),
                           end == RunEnd::Completed ? MessageKind::Information : MessageKind::Stop);
  }
  if (!m_summary.refused.empty()) {
    m_observer.showMessage(refusedRowsMessage(m_summary.refused), MessageKind::Exclamation);
  }
  m_observer.runEnded(m_summary);
  return m_summary;
}

}  // namespace convert
