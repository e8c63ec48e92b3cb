#include "convert/conversion.h"

#include <cctype>
#include <chrono>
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
        m_maxRow(isXlsPath(request.workbookPath) ? kXlsRows : excel::kMaxRows) {}

  ConversionSummary run();

 private:
  enum class ItemResult { Converted, Skipped, EndRun };

  ItemResult convertItem(excel::Workbook& workbook, const WorksheetChoice& item);
  ItemResult writeRows(const excel::Worksheet& sheet, const WorksheetBlock& block,
                       const std::string& table, const std::vector<std::string>& names);
  ItemResult connectionLostDuring(const mysql::Status& status);
  void skip(std::string reason, bool empty = false);
  // Rolls back the current worksheet's rows and drops its table.
  void discardTable(const std::string& table, std::size_t refusedBefore);
  void itemFinished(bool counted);
  bool stopRequested() const { return m_run.m_stopRequested.load(); }
  ConversionSummary finish(RunEnd end, std::string_view message = {});
  std::string uniqueTableName(const std::string& sheetName);

  ConversionRun& m_run;
  Destination& m_destination;
  ConversionObserver& m_observer;
  const ConversionRequest& m_request;
  const std::uint32_t m_maxRow;
  ConversionSummary m_summary;
  Clock::time_point m_started = Clock::now();
  std::size_t m_finished = 0;
  std::string m_currentSheet;
  // The message that ends a run cut short by a worksheet.
  std::string m_endMessage;
  std::unordered_set<std::string> m_tableKeys;
  // When the current worksheet's progress was last reported.
  Clock::time_point m_lastProgress;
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
    workbook = application.Workbooks().Open(m_request.workbookPath, m_request.workbookOptions);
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
  const std::string sheetName = sheet.Name();

  const std::optional<WorksheetBlock> block = worksheetBlock(sheet, m_maxRow);
  if (!block) {
    m_observer.waitOver();
    skip("empty worksheet", true);
    itemFinished(false);
    return ItemResult::Skipped;
  }

  // Column names from row 1, and what each column's values need of its type.
  std::vector<std::string> headers(block->columnCount);
  std::vector<ColumnStats> stats(block->columnCount);
  std::uint32_t lastRow = block->lastRow;
  std::uint32_t firstTextRow = 0;
  sheet.Range(excel::cellAddress(1, 1), excel::cellAddress(lastRow, block->columnCount))
      .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view text) {
        if (firstTextRow == 0) firstTextRow = row;
        if (block->fallbackMode && row > firstTextRow) return;
        if (row == 1) {
          headers[column - 1] = text;
        } else {
          stats[column - 1].add(text);
        }
      });
  if (block->fallbackMode && firstTextRow != 0) lastRow = std::min(lastRow, firstTextRow);

  std::string longHeader;
  for (const std::string& header : headers) {
    const std::string_view trimmed = trimmedText(header);
    if (utf8::characterCount(trimmed) > kLongestColumnName) longHeader = trimmed;
  }
  const ColumnNames names = columnNames(headers);
  const std::string table = uniqueTableName(sheetName);

  m_observer.waitOver();
  const mysql::Status created =
      m_destination.execute(createStatement(table, columnDefinitions(names.names, stats)));
  if (!created.isOk()) {
    if (connectionLost(created)) return connectionLostDuring(created);
    if (!longHeader.empty()) {
      m_observer.activityStopped();
      const std::string message =
          longHeader.find('\x01') != std::string::npos
              ? std::string(kCorruptedMessage)
              : "Column name '" + longHeader + "' in " + table + " is too long.";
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
    const std::string message =
        "Worksheet '" + m_currentSheet + "' could not be created as a table.\n" + created.message();
    m_observer.showMessage(message, MessageKind::Stop);
    skip(created.message());
    itemFinished(false);
    return ItemResult::Skipped;
  }
  m_tableKeys.insert(identifierKey(table));

  WorksheetBlock rows = *block;
  rows.lastRow = lastRow;
  return writeRows(sheet, rows, table, names.names);
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::writeRows(
    const excel::Worksheet& sheet, const WorksheetBlock& block, const std::string& table,
    const std::vector<std::string>& names) {
  m_observer.rowsStarted(m_currentSheet);
  m_observer.rowsProgress(m_currentSheet, 1, block.lastRow);
  m_lastProgress = Clock::now();

  // The session keeps its unique and foreign key checks. With both off, InnoDB fills an
  // empty table in bulk (one undo record for the table), but until the commit its statistics
  // task then reopens the table again and again: on a million rows that cost the server more
  // processor time than inserting them. Rows inserted one by one cost a rollback more, and
  // nothing else.
  if (mysql::Status begun = m_destination.execute("start transaction"); !begun.isOk()) {
    return connectionLostDuring(begun);
  }
  const std::size_t refusedBefore = m_summary.refused.size();
  RowWriter writer(m_destination, insertHead(table, names), names.size(), m_currentSheet,
                   m_summary.refused);
  std::vector<std::string> cells(block.columnCount);
  mysql::Status failure = mysql::Status::ok();
  bool stopped = false;

  // Rows are assembled from the sheet's non-empty texts; the rows between them are rows of
  // empty texts.
  std::uint32_t assembling = 2;
  auto finishRow = [&]() {
    if (!failure.isOk() || stopped) return;
    failure = writer.addRow(assembling, cells);
    for (std::string& cell : cells) cell.clear();
    ++assembling;
    if (stopRequested()) stopped = true;
    if ((assembling & 0xFF) == 0 &&
        Clock::now() - m_lastProgress > std::chrono::milliseconds(100)) {
      m_observer.rowsProgress(m_currentSheet, assembling - 1, block.lastRow);
      m_lastProgress = Clock::now();
    }
  };
  try {
    for (std::uint32_t first = 2; first <= block.lastRow && failure.isOk() && !stopped;
         first += kRowsPerWalk) {
      const std::uint32_t last = std::min(block.lastRow, first + kRowsPerWalk - 1);
      sheet.Range(excel::cellAddress(first, 1), excel::cellAddress(last, block.columnCount))
          .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view text) {
            while (assembling < row && failure.isOk() && !stopped) finishRow();
            if (!failure.isOk() || stopped) return;
            cells[column - 1].assign(text);
          });
      while (assembling <= last && failure.isOk() && !stopped) finishRow();
    }
  } catch (const excel::AutomationError&) {
    // Nothing of a worksheet that could not be read to its end is kept.
    writer.discard();
    discardTable(table, refusedBefore);
    throw;
  }
  if (failure.isOk() && !stopped) failure = writer.flush();
  if (!failure.isOk()) return connectionLostDuring(failure);

  if (stopped) {
    writer.discard();
    discardTable(table, refusedBefore);
    skip("stopped before its rows were all written; nothing of it was kept");
    m_summary.end = RunEnd::Stopped;
    return ItemResult::EndRun;
  }
  if (mysql::Status committed = m_destination.execute("commit"); !committed.isOk()) {
    return connectionLostDuring(committed);
  }
  m_observer.rowsProgress(m_currentSheet, block.lastRow, block.lastRow);
  m_summary.converted.push_back(m_currentSheet);
  m_summary.rowsWritten += writer.rowsWritten();
  m_observer.worksheetConverted(m_currentSheet, writer.rowsWritten());
  itemFinished(true);
  return ItemResult::Converted;
}

ConversionRun::Pass::ItemResult ConversionRun::Pass::connectionLostDuring(
    const mysql::Status& status) {
  skip("the connection with the server was lost: " + status.message());
  m_endMessage = std::string(kConnectionLostMessage) + status.message();
  m_summary.end = RunEnd::Ended;
  return ItemResult::EndRun;
}

void ConversionRun::Pass::discardTable(const std::string& table, std::size_t refusedBefore) {
  m_destination.execute("rollback");
  m_destination.execute("drop table " + mysql::quoteIdentifier(table));
  m_summary.refused.resize(refusedBefore);
  m_tableKeys.erase(identifierKey(table));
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
