// The conversion run against the sandbox server: block shapes, skips, questions, refusals,
// Stop, a lost connection, and every fixture worksheet read back cell by cell.

#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "conversion_support.h"
#include "convert/sql_text.h"
#include "convert/worksheet_block.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"

namespace {

using conversion_test::number;
using conversion_test::RecordingObserver;
using conversion_test::RefusingDestination;
using conversion_test::row;
using conversion_test::text;
using conversion_test::WorkbookFile;
using Rows = std::vector<std::vector<std::string>>;

// Each test has a database of its own, so that tests may run side by side.
std::string testDatabase() {
  // The name is 'conv_' plus the running test's name, lowercased and cut to 64 characters, the
  // longest name MySQL allows for a database.
  std::string name =
      std::string("conv_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // The lowercase matters to OverwriteQuestionMatchesNamesWithoutRegardToCase, which makes a
  // differently cased name by turning the leading 'c' into 'C'.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.substr(0, 64);
}

// Runs conversions on m_session while m_reader, a second connection, prepares, inspects and cleans
// up, so reading back still works after a test kills, limits or reconnects the run's session.
class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox::connect(m_session));
    ASSERT_TRUE(sandbox::connect(m_reader));
    // Dropping first clears whatever an earlier, interrupted run left behind under the same name.
    drop(m_database);
  }
  void TearDown() override { drop(m_database); }

  const std::string m_database = testDatabase();

  void drop(const std::string& database) {
    m_reader.execute("drop database if exists " + mysql::quoteIdentifier(database));
  }

  convert::ConversionSummary convert(const std::string& path,
                                     std::vector<convert::WorksheetChoice> items,
                                     const std::string& database = {}) {
    // Wraps m_session as a plain destination; tests that need to intercept statements pass their
    // own destination to the overload below.
    convert::SessionDestination destination(m_session);
    return convert(destination, path, std::move(items), database);
  }
  convert::ConversionSummary convert(convert::Destination& destination, const std::string& path,
                                     std::vector<convert::WorksheetChoice> items,
                                     const std::string& database = {}) {
    convert::ConversionRun run(destination, m_observer);
    // m_run is set only while run() is on the stack, so observer and destination callbacks can
    // call requestStop() on the run in progress; it is cleared before the local run is destroyed.
    m_run = &run;
    // An empty database argument means the test's own database.
    convert::ConversionSummary summary =
        run.run({path, database.empty() ? m_database : database, std::move(items), {}});
    m_run = nullptr;
    return summary;
  }

  Rows rows(const std::string& table) {
    return conversion_test::tableRows(m_reader, m_database, table);
  }
  // A table counts as existing here when information_schema lists at least one of its columns.
  bool tableExists(const std::string& table) {
    return !conversion_test::columnNamesOf(m_reader, m_database, table).empty();
  }

  mysql::Session m_session;
  mysql::Session m_reader;
  RecordingObserver m_observer;
  convert::ConversionRun* m_run = nullptr;
};

std::vector<std::string> emptyRow(std::size_t columns) {
  return std::vector<std::string>(columns, "");
}

// F1, F2, up to Fn: the column names expected where the header row gives no text.
std::vector<std::string> numberedNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t j = 1; j <= count; ++j) names.push_back("F" + std::to_string(j));
  return names;
}

// One worksheet layout and what it must become: the column names, the number of stored rows (sheet
// rows 2 to the last used row), and which sheet rows hold data.
struct ShapeCase {
  const char* label;
  std::string sheetData;
  std::vector<std::string> columns;
  std::size_t rowCount;
  // Sheet row number -> the whole row as stored; every other row is empty.
  std::map<std::size_t, std::vector<std::string>> filledRows;
};

// The block starts at A1, with row 1 as the header; for B3:D10 that is columns A to D (4 names,
// all defaulted because row 1 is empty) and sheet rows 2 to 10, which is 9 rows.
TEST_F(ConversionRunTest, BlockShapesReadFromA1AndReachTheLastUsedCell) {
  std::vector<std::string> oneText = numberedNames(26);
  oneText[0] = "only cell";
  // Returns a row of `columns` empty texts with `value` in the 1-based `column`.
  auto withAt = [](std::size_t columns, std::size_t column, const std::string& value) {
    std::vector<std::string> cells = emptyRow(columns);
    cells[column - 1] = value;
    return cells;
  };
  // A lone text in A1 or C5 and a lone number in C5 give blocks wider or longer than the cell
  // alone: 26 columns with no rows, 28 columns with 4 rows, and 28 columns with 9 rows.
  const ShapeCase cases[] = {
      {"used B3:D10",
       row(3, text("B3", "top left")) + row(6, text("C6", "middle")) + row(10, number("D10", "99")),
       numberedNames(4),
       9,
       {{3, withAt(4, 2, "top left")}, {6, withAt(4, 3, "middle")}, {10, withAt(4, 4, "99")}}},
      {"single text in A1", row(1, text("A1", "only cell")), oneText, 0, {}},
      {"single text in C5",
       row(5, text("C5", "alone")),
       numberedNames(28),
       4,
       {{5, withAt(28, 3, "alone")}}},
      {"single number in C5",
       row(5, number("C5", "42")),
       numberedNames(28),
       9,
       {{5, withAt(28, 3, "42")}}},
      {"data starting at row 20",
       row(20, text("A20", "first")) + row(22, text("C22", "last")),
       numberedNames(3),
       21,
       {{20, withAt(3, 1, "first")}, {22, withAt(3, 3, "last")}}},
  };
  for (const ShapeCase& shape : cases) {
    SCOPED_TRACE(shape.label);
    // Each case converts into a fresh database, so table S never carries over from the case
    // before.
    drop(m_database);
    const WorkbookFile book(xlsx_test::Package().sheet("S", xlsx_test::worksheet(shape.sheetData)));
    const convert::ConversionSummary summary = convert(book.path(), conversion_test::items({"S"}));
    ASSERT_EQ(summary.end, convert::RunEnd::Completed);
    EXPECT_EQ(conversion_test::columnNamesOf(m_reader, m_database, "S"), shape.columns);
    const Rows stored = rows("S");
    ASSERT_EQ(stored.size(), shape.rowCount);
    for (std::size_t i = 0; i < stored.size(); ++i) {
      // Stored row i is sheet row i + 2, because row 1 became the column names.
      const std::size_t sheetRow = i + 2;
      const auto filled = shape.filledRows.find(sheetRow);
      EXPECT_EQ(stored[i],
                filled == shape.filledRows.end() ? emptyRow(shape.columns.size()) : filled->second)
          << "sheet row " << sheetRow;
    }
  }
}

// An empty worksheet is recorded as skipped with its empty flag set, and the run still counts as
// fully succeeded.
TEST_F(ConversionRunTest, EmptySecondWorksheetIsSkippedWithoutFailingTheRun) {
  const std::string data =
      xlsx_test::worksheet(row(1, text("A1", "Name")) + row(2, text("A2", "x")));
  const WorkbookFile book(xlsx_test::Package()
                              .sheet("First", data)
                              .sheet("Second", xlsx_test::worksheet(""))
                              .sheet("Third", data));
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"First", "Second", "Third"}));

  EXPECT_EQ(summary.converted, (std::vector<std::string>{"First", "Third"}));
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "Second");
  EXPECT_TRUE(summary.skipped[0].empty);
  EXPECT_TRUE(summary.fullySucceeded());
  EXPECT_EQ(summary.rowsWritten, 2u);
  // itemFinished's first number counts converted worksheets only: it stays at 1 after the skipped
  // Second and reaches 2 after Third; the completion message comes after the last item and before
  // runEnded.
  EXPECT_EQ(m_observer.events,
            (std::vector<std::string>{"ready", "rows First", "converted First 1", "1 of 3",
                                      "skipped Second", "1 of 3", "rows Third", "converted Third 1",
                                      "2 of 3", "message", "ended"}));
  EXPECT_EQ(m_observer.messages,
            (std::vector<std::string>{std::string(convert::kCompletedMessage)}));
  // The summary's location ends with the database name.
  EXPECT_EQ(summary.location.substr(summary.location.size() - m_database.size()), m_database);
}

TEST_F(ConversionRunTest, LongHeaderSkipsOnlyItsWorksheet) {
  // This is 70 characters, more than the 64 a MySQL column name may have, so Second is skipped
  // while First and Third convert.
  const std::string longHeader(70, 'h');
  const std::string data =
      xlsx_test::worksheet(row(1, text("A1", "Name")) + row(2, text("A2", "x")));
  const WorkbookFile book(xlsx_test::Package()
                              .sheet("First", data)
                              .sheet("Second", xlsx_test::worksheet(row(1, text("A1", longHeader))))
                              .sheet("Third", data));
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"First", "Second", "Third"}));

  EXPECT_EQ(summary.end, convert::RunEnd::Completed);
  EXPECT_EQ(summary.converted, (std::vector<std::string>{"First", "Third"}));
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_FALSE(summary.fullySucceeded());
  // One message names the long header and the other closes the run; a skip with a reason, unlike
  // an empty sheet, stops the run counting as fully succeeded.
  ASSERT_EQ(m_observer.messages.size(), 2u);
  EXPECT_EQ(m_observer.messages[0], "Column name '" + longHeader + "' in Second is too long.");
}

TEST_F(ConversionRunTest, OverwriteQuestionMatchesNamesWithoutRegardToCase) {
  ASSERT_TRUE(m_reader.execute("create database " + m_database).isOk());
  ASSERT_TRUE(m_reader.execute("create table " + m_database + ".marker (a int)").isOk());
  const WorkbookFile book(
      xlsx_test::Package().sheet("S", xlsx_test::worksheet(row(1, text("A1", "Name")))));

  std::string typedName = m_database;
  // Only the case of the first letter differs from the name of the existing database.
  typedName[0] = 'C';
  m_observer.overwrite = false;
  convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"S"}), typedName);
  // The question names the database as it exists on the server, not as typed.
  EXPECT_EQ(m_observer.questions, (std::vector<std::string>{m_database}));
  EXPECT_EQ(summary.end, convert::RunEnd::Abandoned);
  EXPECT_TRUE(tableExists("marker")) << "No must leave the database untouched";

  // A fresh observer clears the recorded question and events before the second run.
  m_observer = RecordingObserver();
  m_observer.overwrite = true;
  summary = convert(book.path(), conversion_test::items({"S"}), typedName);
  // Dropped here as well, because TearDown drops only m_database.
  drop(typedName);
  EXPECT_EQ(summary.end, convert::RunEnd::Completed);
  // The summary keeps the name as typed.
  EXPECT_EQ(summary.databaseName, typedName);
  EXPECT_FALSE(tableExists("marker")) << "Yes must drop the database asked about";
}

// The database already exists and must be dropped to be overwritten; a login with select, create
// and insert but no drop privilege ends the run as Abandoned with one message, and the old table
// stays.
TEST_F(ConversionRunTest, LoginThatMayNotDropDatabasesAbandonsTheRun) {
  ASSERT_TRUE(m_reader.execute("create database " + m_database).isOk());
  ASSERT_TRUE(m_reader.execute("create table " + m_database + ".marker (a int)").isOk());
  m_reader.execute("drop user if exists 'conversion_nodrop'@'%'");
  ASSERT_TRUE(m_reader.execute("create user 'conversion_nodrop'@'%' identified by 'pw'").isOk());
  ASSERT_TRUE(
      m_reader.execute("grant select, create, insert on *.* to 'conversion_nodrop'@'%'").isOk());
  mysql::Endpoint limited = sandbox::endpoint();
  limited.user = "conversion_nodrop";
  limited.password = "pw";
  // The run's session now logs in as the limited user, while m_reader keeps the full rights needed
  // to clean up.
  ASSERT_TRUE(m_session.connect(limited).isOk());

  const WorkbookFile book(
      xlsx_test::Package().sheet("S", xlsx_test::worksheet(row(1, text("A1", "Name")))));
  const convert::ConversionSummary summary = convert(book.path(), conversion_test::items({"S"}));
  // The user is removed before any expectation is checked.
  m_reader.execute("drop user 'conversion_nodrop'@'%'");

  EXPECT_EQ(summary.end, convert::RunEnd::Abandoned);
  EXPECT_EQ(m_observer.messages,
            (std::vector<std::string>{
                "Access denied.Ask to your system administartor to grant you the neccessary "
                "privileges to write into data the database."}));
  EXPECT_TRUE(tableExists("marker"));
}

// The fixture needs a password the run is not given: the run ends as Recovered, shows the
// workbook's own description and converts nothing.
TEST_F(ConversionRunTest, PasswordProtectedWorkbookShowsItsDescription) {
  const convert::ConversionSummary summary =
      convert(QUARRIX_FIXTURES "/password_secret.xlsx", conversion_test::items({"Sheet1"}));
  EXPECT_EQ(summary.end, convert::RunEnd::Recovered);
  ASSERT_EQ(m_observer.messages.size(), 1u);
  EXPECT_EQ(m_observer.messages[0].rfind("The password you supplied is not correct", 0), 0u);
  EXPECT_TRUE(summary.converted.empty());
}

TEST_F(ConversionRunTest, UnreadableWorksheetIsSkippedWithItsDescription) {
  const convert::ConversionSummary summary =
      convert(QUARRIX_FIXTURES "/damaged_bad_sst_index.xlsx", conversion_test::items({"Q3"}));
  EXPECT_EQ(summary.end, convert::RunEnd::Completed);
  // Two messages: the worksheet's reason, which names the bad shared-string index and ends ' in
  // Q3.', and the closing one.
  ASSERT_EQ(m_observer.messages.size(), 2u);
  EXPECT_NE(m_observer.messages[0].find("shared-string"), std::string::npos);
  EXPECT_EQ(m_observer.messages[0].substr(m_observer.messages[0].size() - 7), " in Q3.");
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_FALSE(summary.fullySucceeded());
}

// The first two sheet names differ only in bytes after 'Data' that both become '_' in the table
// name, so the second table gets '_2' appended; the backtick is kept in 'back`tick'.
TEST_F(ConversionRunTest, SheetNamesThatBecomeEqualGetDistinctTables) {
  const std::string data =
      xlsx_test::worksheet(row(1, text("A1", "Name")) + row(2, text("A2", "x")));
  const WorkbookFile book(xlsx_test::Package()
                              .sheet("Data\xF0\x9F\x98\x80", data)
                              .sheet("Data\xF0\x9F\x98\x81", data)
                              .sheet("back`tick", data));
  const convert::ConversionSummary summary = convert(
      book.path(),
      conversion_test::items({"Data\xF0\x9F\x98\x80", "Data\xF0\x9F\x98\x81", "back`tick"}));
  EXPECT_TRUE(summary.fullySucceeded());
  EXPECT_EQ(rows("Data_"), (Rows{{"x"}}));
  EXPECT_EQ(rows("Data__2"), (Rows{{"x"}}));
  EXPECT_EQ(rows("back`tick"), (Rows{{"x"}}));
}

// The server refuses a database name that ends in a blank; the run ends as Recovered, with a fixed
// first line followed by the server's reason.
TEST_F(ConversionRunTest, DatabaseThatCannotBeCreatedEndsTheRunWithTheReason) {
  const WorkbookFile book(
      xlsx_test::Package().sheet("S", xlsx_test::worksheet(row(1, text("A1", "Name")))));
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"S"}), "name with trailing blank ");
  EXPECT_EQ(summary.end, convert::RunEnd::Recovered);
  ASSERT_EQ(m_observer.messages.size(), 1u);
  EXPECT_EQ(m_observer.messages[0].rfind("The destination database could not be created.\n", 0),
            0u);
  EXPECT_GT(m_observer.messages[0].size(), 48u) << "the server's reason follows";

  // When the create fails and so does the use, the create's reason is the one given: a
  // cluster node that takes no work says so, not that the database is unknown.
  class NodeNotReady : public convert::SessionDestination {
   public:
    using SessionDestination::SessionDestination;
    // Fails only the create, with error 1047; every other statement, including the later use, goes
    // to the sandbox, where the database then does not exist.
    mysql::Status execute(std::string_view sql) override {
      if (sql.rfind("create database", 0) == 0) {
        return mysql::Status::failure(1047, "WSREP has not yet prepared node for application use");
      }
      return SessionDestination::execute(sql);
    }
  } node(m_session);
  m_observer = RecordingObserver();
  convert(node, book.path(), conversion_test::items({"S"}));
  ASSERT_EQ(m_observer.messages.size(), 1u);
  // The message carries the create's reason, not the unknown-database error from the use that
  // follows.
  EXPECT_EQ(m_observer.messages[0],
            "The destination database could not be created.\n"
            "WSREP has not yet prepared node for application use");
}

TEST_F(ConversionRunTest, SecondRunOnTheSameSessionFillsItsOwnDatabase) {
  // The wizard converts one workbook after another on one login: rows bound to a prepared
  // INSERT must go to the new database's table, not to the earlier one of the same name.
  const WorkbookFile book(xlsx_test::Package().sheet(
      "S", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "x")))));
  const std::string other = m_database + "_2";
  drop(other);
  convert::SessionDestination destination(m_session);
  // The test needs a destination that binds rows, because the prepared INSERT is what could still
  // point at the earlier database.
  ASSERT_TRUE(destination.canBindRows());
  EXPECT_EQ(convert(destination, book.path(), conversion_test::items({"S"})).rowsWritten, 1u);
  // Same session and same sheet name S, but the database `other`; each database must end with
  // exactly one row.
  EXPECT_EQ(convert(destination, book.path(), conversion_test::items({"S"}), other).rowsWritten,
            1u);
  EXPECT_EQ(rows("S"), (Rows{{"x"}}));
  EXPECT_EQ(conversion_test::tableRows(m_reader, other, "S"), (Rows{{"x"}}));
  drop(other);
}

// AQH is column 1,126, so Wide asks for a table of 1,126 columns; the refusal skips only that
// worksheet, with a message that starts with a fixed line, and Narrow still converts.
TEST_F(ConversionRunTest, TableTheServerRefusesIsSkippedAndTheRunGoesOn) {
  // More columns than the server allows in one table.
  const WorkbookFile book(
      xlsx_test::Package()
          .sheet("Wide", xlsx_test::worksheet(row(1, text("A1", "a") + text("AQH1", "z"))))
          .sheet("Narrow", xlsx_test::worksheet(row(1, text("A1", "Name")))));
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"Wide", "Narrow"}));
  EXPECT_EQ(summary.end, convert::RunEnd::Completed);
  EXPECT_EQ(summary.converted, (std::vector<std::string>{"Narrow"}));
  ASSERT_EQ(m_observer.messages.size(), 2u);
  EXPECT_EQ(m_observer.messages[0].rfind("Worksheet 'Wide' could not be created as a table.\n", 0),
            0u);
}

// Sheet rows 4 and 7 hold 'REFUSE', which RefusingDestination fails with error 1366; the other
// rows hold 'ok2' to 'ok10'.
TEST_F(ConversionRunTest, RefusedRowsAreFoundOneByOneAndReported) {
  std::string data = row(1, text("A1", "Value"));
  for (int r = 2; r <= 10; ++r) {
    const std::string ref = "A" + std::to_string(r);
    data += row(r, text(ref, r == 4 || r == 7 ? "REFUSE" : "ok" + std::to_string(r)));
  }
  const WorkbookFile book(xlsx_test::Package().sheet("S", xlsx_test::worksheet(data)));
  // Both ways of sending rows must behave alike: multi-row INSERT text through execute, and rows
  // bound through insertRows.
  for (const bool bindRows : {false, true}) {
    SCOPED_TRACE(bindRows ? "rows bound to a prepared INSERT" : "multi-row INSERT statements");
    drop(m_database);
    m_observer = RecordingObserver();
    RefusingDestination destination(m_session);
    destination.bindRows = bindRows;
    const convert::ConversionSummary summary =
        convert(destination, book.path(), conversion_test::items({"S"}));

    ASSERT_EQ(summary.refused.size(), 2u);
    EXPECT_EQ(summary.refused[0].row, 4u);
    EXPECT_EQ(summary.refused[1].row, 7u);
    EXPECT_EQ(summary.refused[1].reason, "Incorrect string value");
    // The batch of all 9 rows fails, then each of the 9 rows is sent alone: 1 + 9 sends, of which
    // 2 are refused and 7 written; refused rows carry their sheet row numbers.
    ASSERT_EQ(destination.inserts.size(), 1u + 9u) << "one batch, then each row on its own";
    EXPECT_EQ(destination.inserts[0].rfind(bindRows ? "bound 9" : "INSERT", 0), 0u);
    EXPECT_EQ(rows("S"), (Rows{{"ok2"}, {"ok3"}, {"ok5"}, {"ok6"}, {"ok8"}, {"ok9"}, {"ok10"}}));
    EXPECT_EQ(summary.rowsWritten, 7u);
    EXPECT_FALSE(summary.fullySucceeded());
    EXPECT_EQ(m_observer.messages.back(),
              "2 row(s) could not be written:\nWorksheet 'S', row 4: Incorrect string value\n"
              "Worksheet 'S', row 7: Incorrect string value");
  }
}

// Row 30 holds 3,000 characters, which no statement within the claimed limit can carry.
TEST_F(ConversionRunTest, RowTooLargeForOneStatementIsReportedNotSent) {
  std::string data = row(1, text("A1", "Value"));
  for (int r = 2; r <= 40; ++r) {
    const std::string ref = "A" + std::to_string(r);
    data += row(r, text(ref, r == 30 ? std::string(3000, 'x') : "row" + std::to_string(r)));
  }
  const WorkbookFile book(xlsx_test::Package().sheet("S", xlsx_test::worksheet(data)));
  RefusingDestination destination(m_session);
  // With a claimed limit of 1,024 + 200 bytes, every INSERT must stay within 200 bytes, so 1,024
  // bytes of the limit are held back, and the 39 rows then need more than two statements.
  destination.limit = 1024 + 200;
  const convert::ConversionSummary summary =
      convert(destination, book.path(), conversion_test::items({"S"}));

  // Row 30 is reported with a reason naming max_allowed_packet, and the other 38 of the 39 data
  // rows are stored.
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_EQ(summary.refused[0].row, 30u);
  EXPECT_NE(summary.refused[0].reason.find("max_allowed_packet"), std::string::npos);
  EXPECT_EQ(rows("S").size(), 38u);
  EXPECT_GT(destination.inserts.size(), 2u) << "the rows were split to fit the limit";
  for (const std::string& insert : destination.inserts) EXPECT_LE(insert.size(), 200u);
}

// Stop is requested as soon as the rows of Many, which has 2,999 data rows, start; Done stays,
// Many is rolled back and its table removed, Never is not reached, and Stop shows no message.
TEST_F(ConversionRunTest, StopRollsBackTheWorksheetInProgress) {
  std::string many = row(1, text("A1", "Value"));
  for (int r = 2; r <= 3000; ++r)
    many += row(r, number("A" + std::to_string(r), std::to_string(r)));
  const WorkbookFile book(
      xlsx_test::Package()
          .sheet("Done", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "x"))))
          .sheet("Many", xlsx_test::worksheet(many))
          .sheet("Never", xlsx_test::worksheet(row(1, text("A1", "V")))));
  m_observer.onRowsStarted = [this](const std::string& sheet) {
    if (sheet == "Many") m_run->requestStop();
  };
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"Done", "Many", "Never"}));

  EXPECT_EQ(summary.end, convert::RunEnd::Stopped);
  EXPECT_EQ(summary.converted, (std::vector<std::string>{"Done"}));
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "Many");
  EXPECT_TRUE(tableExists("Done"));
  EXPECT_FALSE(tableExists("Many"));
  EXPECT_FALSE(tableExists("Never"));
  EXPECT_TRUE(m_observer.messages.empty());
}

TEST_F(ConversionRunTest, LostConnectionEndsTheRunWithATruthfulSummary) {
  mysql::Rows id;
  ASSERT_TRUE(m_session.query("select connection_id()", id).isOk());
  // The run's own connection id, so that m_reader can kill exactly that connection.
  const std::string connection = *id[0][0];
  const WorkbookFile book(
      xlsx_test::Package()
          .sheet("Done", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "x"))))
          .sheet("Cut", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "y"))))
          .sheet("Never", xlsx_test::worksheet(row(1, text("A1", "V")))));
  // Kills the run's connection as Cut's rows start; the run ends as Ended, Cut counts as skipped,
  // Done's committed row stays, and the single message begins with the lost-connection line.
  m_observer.onRowsStarted = [&](const std::string& sheet) {
    if (sheet == "Cut") {
      ASSERT_TRUE(m_reader.execute("kill connection " + connection).isOk());
    }
  };
  const convert::ConversionSummary summary =
      convert(book.path(), conversion_test::items({"Done", "Cut", "Never"}));

  EXPECT_EQ(summary.end, convert::RunEnd::Ended);
  EXPECT_EQ(summary.converted, (std::vector<std::string>{"Done"}));
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "Cut");
  ASSERT_EQ(m_observer.messages.size(), 1u);
  EXPECT_EQ(m_observer.messages[0].rfind("The connection with the MySQL server was lost.\n", 0),
            0u);
  EXPECT_EQ(rows("Done"), (Rows{{"x"}}));
}

// Ends the session's connection from another one as the second batch of bound rows starts.
class CuttingDestination : public convert::SessionDestination {
 public:
  CuttingDestination(mysql::Session& session, mysql::Session& other, std::string connection)
      : SessionDestination(session), m_other(other), m_connection(std::move(connection)) {}
  int batches = 0;

  mysql::Status insertRows(std::string_view statement, std::size_t columns,
                           std::span<const std::string_view> cells) override {
    // batches counts every insertRows call; the kill goes out just before the second call is
    // passed on, so that call finds the connection gone.
    if (++batches == 2) m_other.execute("kill connection " + m_connection);
    return SessionDestination::insertRows(statement, columns, cells);
  }
  // With 1,024 bytes held back, as RowTooLargeForOneStatementIsReportedNotSent shows, 400 bytes a
  // statement remain, which splits Cut's 399 rows into several batches, so there is a second batch
  // to cut before.
  std::size_t maxStatementBytes() const override { return 1024 + 400; }

 private:
  mysql::Session& m_other;
  std::string m_connection;
};

TEST_F(ConversionRunTest, ConnectionLostBetweenBatchesEndsTheRunAndSendsNoMore) {
  mysql::Rows id;
  ASSERT_TRUE(m_session.query("select connection_id()", id).isOk());
  // The cut happens in insertRows, which the run uses when binding rows, so the test depends on
  // the sandbox supporting row binding.
  ASSERT_TRUE(m_session.canBindRows()) << "the sandbox is a MariaDB server";
  std::string many = row(1, text("A1", "Value"));
  for (int r = 2; r <= 400; ++r) many += row(r, text("A" + std::to_string(r), "v"));
  const WorkbookFile book(xlsx_test::Package()
                              .sheet("Cut", xlsx_test::worksheet(many))
                              .sheet("Never", xlsx_test::worksheet(row(1, text("A1", "V")))));
  CuttingDestination destination(m_session, m_reader, *id[0][0]);
  const convert::ConversionSummary summary =
      convert(destination, book.path(), conversion_test::items({"Cut", "Never"}));

  EXPECT_EQ(summary.end, convert::RunEnd::Ended);
  EXPECT_TRUE(summary.converted.empty());
  // The first batch was sent but never committed, so nothing counts as written, and the server's
  // rollback leaves the table empty.
  EXPECT_EQ(summary.rowsWritten, 0u);
  EXPECT_TRUE(summary.refused.empty()) << "a lost connection refuses no row";
  EXPECT_EQ(destination.batches, 2) << "nothing is sent after the lost batch";
  ASSERT_EQ(m_observer.messages.size(), 1u);
  EXPECT_EQ(m_observer.messages[0].rfind("The connection with the MySQL server was lost.\n", 0),
            0u);
  EXPECT_TRUE(rows("Cut").empty()) << "the server rolled the rows back";
}

// Passes everything to the sandbox, but answers a chosen batch of the table "Many", or the
// commit, with a failure that ends the transaction, and can refuse the drop of the table.
class FailingDestination : public convert::SessionDestination {
 public:
  using SessionDestination::SessionDestination;
  // The 1-based number of Many's batch to fail; 0 never matches because the count starts at 1.
  int failBatch = 0;
  // Fails the commit only after Many's rows have begun, so Done's commit passes.
  bool failCommit = false;
  mysql::Status failure = mysql::Status::ok();
  std::optional<mysql::Status> dropAnswer;
  int batches = 0;
  int rowStatements = 0;

  mysql::Status execute(std::string_view sql) override {
    // Counts Many's rows sent as INSERT text through execute, which would reveal a row-by-row
    // retry.
    if (sql.rfind("INSERT INTO `Many`", 0) == 0) ++rowStatements;
    if (failCommit && sql == "commit" && m_manyStarted) {
      // Rolls back before answering, as the server would after ending the transaction, so the
      // sandbox keeps none of Many's rows.
      SessionDestination::execute("rollback");
      return failure;
    }
    // A set dropAnswer replaces the answer to every drop table, and nothing is dropped then.
    if (dropAnswer && sql.rfind("drop table", 0) == 0) return *dropAnswer;
    return SessionDestination::execute(sql);
  }
  mysql::Status insertRows(std::string_view statement, std::size_t columns,
                           std::span<const std::string_view> cells) override {
    if (statement.rfind("INSERT INTO `Many`", 0) == 0) {
      m_manyStarted = true;
      if (++batches == failBatch) return failure;
    }
    return SessionDestination::insertRows(statement, columns, cells);
  }
  // The same 1,424-byte limit as CuttingDestination, so Many's 399 rows span several batches.
  std::size_t maxStatementBytes() const override { return 1024 + 400; }

 private:
  bool m_manyStarted = false;
};

TEST_F(ConversionRunTest, TransactionEndedByTheServerEndsTheRunWithItsReasonAndKeepsNothing) {
  std::string many = row(1, text("A1", "Value"));
  for (int r = 2; r <= 400; ++r) many += row(r, text("A" + std::to_string(r), "v"));
  const WorkbookFile book(
      xlsx_test::Package()
          .sheet("Done", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "x"))))
          .sheet("Many", xlsx_test::worksheet(many))
          .sheet("Never", xlsx_test::worksheet(row(1, text("A1", "V")) + row(2, text("A2", "y")))));
  const std::string deadlock = "Deadlock found when trying to get lock; try restarting transaction";
  const std::string notReady = "WSREP has not yet prepared node for application use";
  struct Case {
    const char* label;
    int failBatch;
    bool failCommit;
    mysql::Status failure;
    std::optional<mysql::Status> dropAnswer;
    std::string endReason;
    std::string skipReason;
  };
  // The deadlock fails Many's second batch; the commit case fails the commit after Many's rows;
  // the last case also refuses the drop, and then the drop's reason ends the run while the skip
  // reason says the table was left.
  const Case cases[] = {
      {"a batch rolled back by a deadlock or a cluster's conflict", 2, false,
       mysql::Status::failure(1213, deadlock), std::nullopt, deadlock,
       deadlock + "; nothing of it was kept"},
      {"the commit refused for a write-set limit", 0, true,
       mysql::Status::failure(1180, "wsrep_max_ws_rows exceeded"), std::nullopt,
       "wsrep_max_ws_rows exceeded", "wsrep_max_ws_rows exceeded; nothing of it was kept"},
      {"a cluster node that left its cluster: the drop says why", 2, false,
       mysql::Status::failure(1213, deadlock), mysql::Status::failure(1047, notReady), notReady,
       deadlock +
           "; its table `Many` could not be dropped and was left on the server: " + notReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    drop(m_database);
    m_observer = RecordingObserver();
    FailingDestination destination(m_session);
    destination.failBatch = c.failBatch;
    destination.failCommit = c.failCommit;
    destination.failure = c.failure;
    destination.dropAnswer = c.dropAnswer;
    const convert::ConversionSummary summary =
        convert(destination, book.path(), conversion_test::items({"Done", "Many", "Never"}));

    // In every case Done stays converted, Many is skipped with the case's reason, no row counts as
    // refused, no row is retried alone, and Never is untouched.
    EXPECT_EQ(summary.end, convert::RunEnd::Ended);
    EXPECT_EQ(summary.converted, (std::vector<std::string>{"Done"}));
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].name, "Many");
    EXPECT_EQ(summary.skipped[0].reason, c.skipReason);
    EXPECT_TRUE(summary.refused.empty()) << "no row is refused for the transaction's sake";
    EXPECT_EQ(destination.rowStatements, 0) << "the rows are not tried one by one";
    if (c.failBatch != 0) {
      EXPECT_EQ(destination.batches, c.failBatch) << "nothing more is sent";
    }
    ASSERT_EQ(m_observer.messages.size(), 1u);
    EXPECT_EQ(m_observer.messages[0],
              "The MySQL server could not go on with the conversion.\n" + c.endReason);
    EXPECT_EQ(rows("Done"), (Rows{{"x"}}));
    // Many's table remains only when its drop was refused, and then without rows.
    EXPECT_EQ(tableExists("Many"), c.dropAnswer.has_value());
    if (c.dropAnswer) {
      EXPECT_TRUE(rows("Many").empty()) << "its rows were rolled back";
    }
    EXPECT_FALSE(tableExists("Never"));
  }
}

// The sandbox seen as a Galera cluster node with the write-set limits given, with or
// without streaming replication. Records the session settings made for the node, and what
// each transaction of the table "Many" held.
class ClusterNodeDestination : public convert::SessionDestination {
 public:
  using SessionDestination::SessionDestination;
  // The node's row and byte write-set limits, as the text a server returns; with '0' rows, all 399
  // rows commit at once in the first case below.
  std::string maxRows = "0";
  std::string maxBytes = "2147483647";
  bool streaming = true;
  std::vector<std::string> settings;
  // Rows of "Many" per transaction, in order, the last one's included once committed.
  std::vector<std::size_t> transactions;
  std::function<void()> onCommit;

  // Answers the run's 'select @@wsrep_on' with one row: on, the row limit and the byte limit;
  // other queries go to the sandbox.
  mysql::Status query(std::string_view sql, mysql::Rows& rows) override {
    if (sql.rfind("select @@wsrep_on", 0) == 0) {
      rows = {{std::string("1"), maxRows, maxBytes}};
      return mysql::Status::ok();
    }
    return SessionDestination::query(sql, rows);
  }
  mysql::Status execute(std::string_view sql) override {
    // Records every wsrep setting; without streaming, each one is refused with error 1193.
    if (sql.rfind("set session wsrep_", 0) == 0) {
      settings.emplace_back(sql);
      return streaming ? mysql::Status::ok()
                       : mysql::Status::failure(
                             1193, "Unknown system variable 'wsrep_trx_fragment_unit'");
    }
    // Counts a transaction of Many only when it held rows, then lets onCommit react, for example
    // by stopping the run.
    if (sql == "commit" && m_uncommitted > 0) {
      transactions.push_back(m_uncommitted);
      m_uncommitted = 0;
      if (onCommit) onCommit();
    }
    // A rollback discards the rows not yet counted.
    if (sql == "rollback") m_uncommitted = 0;
    return SessionDestination::execute(sql);
  }
  mysql::Status insertRows(std::string_view statement, std::size_t columns,
                           std::span<const std::string_view> cells) override {
    // Rows bound per call are cells / columns; only Many's INSERTs are counted.
    if (statement.rfind("INSERT INTO `Many`", 0) == 0) m_uncommitted += cells.size() / columns;
    return SessionDestination::insertRows(statement, columns, cells);
  }

 private:
  std::size_t m_uncommitted = 0;
};

TEST_F(ConversionRunTest, ClusterNodeWriteSetsStayWithinTheNodesLimits) {
  std::string many = row(1, text("A1", "Value"));
  Rows expected;
  for (int r = 2; r <= 400; ++r) {
    many += row(r, text("A" + std::to_string(r), "value " + std::to_string(r)));
    expected.push_back({"value " + std::to_string(r)});
  }
  const WorkbookFile book(xlsx_test::Package().sheet("Many", xlsx_test::worksheet(many)));
  auto largest = [](const std::vector<std::size_t>& counts) {
    return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  };
  {
    SCOPED_TRACE("streaming replication, in fragments of a quarter of the size limit");
    drop(m_database);
    ClusterNodeDestination destination(m_session);
    // A byte limit of 8,000 gives fragments of 8,000 / 4 = 2,000 bytes, and with streaming all 399
    // rows commit together.
    destination.maxBytes = "8000";
    ASSERT_EQ(convert(destination, book.path(), conversion_test::items({"Many"})).end,
              convert::RunEnd::Completed);
    EXPECT_EQ(destination.settings,
              (std::vector<std::string>{"set session wsrep_sync_wait = 1",
                                        "set session wsrep_trx_fragment_unit = 'bytes', "
                                        "wsrep_trx_fragment_size = 2000"}));
    EXPECT_EQ(destination.transactions, (std::vector<std::size_t>{399}));
    EXPECT_EQ(rows("Many"), expected);
  }
  {
    SCOPED_TRACE("no streaming replication: commits of at most a quarter of the size limit");
    drop(m_database);
    ClusterNodeDestination destination(m_session);
    destination.maxBytes = "8000";
    destination.streaming = false;
    ASSERT_EQ(convert(destination, book.path(), conversion_test::items({"Many"})).end,
              convert::RunEnd::Completed);
    // About 14 bytes of values a row: some 140 rows in each 2,000 bytes.
    EXPECT_GE(destination.transactions.size(), 3u);
    // A bound of 2,000 / 12 = 166 rows allows at least 12 bytes a row; at that size, 399 rows need
    // 3 or more commits.
    EXPECT_LE(largest(destination.transactions), 2000u / 12);
    EXPECT_EQ(rows("Many"), expected);
  }
  {
    SCOPED_TRACE("a row limit per transaction: commits of at most half as many rows");
    drop(m_database);
    ClusterNodeDestination destination(m_session);
    // A limit of 100 rows gives commits of at most 50 rows, and only wsrep_sync_wait is set.
    destination.maxRows = "100";
    ASSERT_EQ(convert(destination, book.path(), conversion_test::items({"Many"})).end,
              convert::RunEnd::Completed);
    EXPECT_EQ(destination.settings, (std::vector<std::string>{"set session wsrep_sync_wait = 1"}))
        << "fragments would not help: rows count whole";
    EXPECT_EQ(largest(destination.transactions), 50u);
    EXPECT_EQ(rows("Many"), expected);
  }
  {
    SCOPED_TRACE("Stop after rows were committed: the table goes");
    drop(m_database);
    ClusterNodeDestination destination(m_session);
    destination.maxRows = "100";
    // Stops after the third commit, when 150 rows are already committed; the table is still
    // dropped and nothing counts as converted.
    destination.onCommit = [&] {
      if (destination.transactions.size() == 3) m_run->requestStop();
    };
    const convert::ConversionSummary summary =
        convert(destination, book.path(), conversion_test::items({"Many"}));
    EXPECT_EQ(summary.end, convert::RunEnd::Stopped);
    EXPECT_TRUE(summary.converted.empty());
    EXPECT_FALSE(tableExists("Many"));
  }
}

TEST(RefusedRowsMessage, ListsTwentyRowsThenCountsTheRest) {
  std::vector<convert::RefusedRow> refused;
  // 25 refused rows, numbered 2 to 26; the message lists the first 20, up to row 21, then an
  // ellipsis and the 5 left over.
  for (std::uint32_t r = 1; r <= 25; ++r) refused.push_back({"S", r + 1, "why"});
  const std::string message = convert::refusedRowsMessage(refused);
  EXPECT_EQ(message.rfind("25 row(s) could not be written:\nWorksheet 'S', row 2: why\n", 0), 0u);
  EXPECT_NE(message.find("Worksheet 'S', row 21: why\n\u2026 and 5 more."), std::string::npos);
  EXPECT_EQ(message.find("row 22:"), std::string::npos);
}

// Every worksheet of every readable fixture, converted and read back: each stored value is
// the cell's displayed text, trimmed, row for row and column for column.
TEST_F(ConversionRunTest, FixtureWorksheetsArriveExactlyAsDisplayed) {
  // Reads each fixture with excel::Application, apart from the run, to compute the expected cell
  // texts.
  for (const auto& entry : std::filesystem::directory_iterator(QUARRIX_FIXTURES)) {
    const std::string file = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    // Workbooks with a password of their own are left out: the conversion is the same.
    const bool needsPassword =
        file.rfind("password_", 0) == 0 ||
        std::filesystem::exists(std::string(QUARRIX_FIXTURES) + "/expected/" + file + ".password");
    // Only workbook extensions are tried; damaged files and those needing a password are left out.
    if ((ext != ".xlsx" && ext != ".xls" && ext != ".xlsb") ||
        file.find("damaged_") != std::string::npos || needsPassword) {
      continue;
    }
    SCOPED_TRACE(file);
    excel::Application application;
    excel::Workbook workbook = application.Workbooks().Open(entry.path().string());
    std::vector<convert::WorksheetChoice> items;
    const excel::Sheets sheets = workbook.Sheets();
    for (int i = 1; i <= sheets.Count(); ++i) {
      // Only worksheets are offered, with their 1-based sheet numbers.
      if (sheets.Item(i).Kind() == excel::SheetKind::Worksheet) {
        items.push_back({i, sheets.Item(i).Name(), true});
      }
    }
    drop(m_database);
    m_observer = RecordingObserver();
    const convert::ConversionSummary summary = convert(entry.path().string(), items);
    EXPECT_EQ(summary.end, convert::RunEnd::Completed);
    EXPECT_TRUE(summary.refused.empty());

    for (const convert::WorksheetChoice& item : items) {
      SCOPED_TRACE(item.name);
      const excel::Worksheet sheet = sheets.Item(item.sheetNumber).Worksheet();
      // .xls files hold at most 65,536 rows, so that is their row limit; the other formats use
      // excel::kMaxRows.
      const auto block = convert::worksheetBlock(sheet, ext == ".xls" ? 65536 : excel::kMaxRows);
      // A worksheet with no block is empty and has no table to compare.
      if (!block) continue;
      // A ticked worksheet missing from converted must be the single skip, a header too long for a
      // column name.
      if (std::find(summary.converted.begin(), summary.converted.end(), item.name) ==
          summary.converted.end()) {
        // The one refusal a fixture provokes: a header too long to name a column.
        ASSERT_EQ(summary.skipped.size(), 1u);
        EXPECT_NE(summary.skipped[0].reason.find("is too long."), std::string::npos);
        continue;
      }
      const Rows stored = rows(convert::tableName(item.name).text);
      std::uint32_t lastRow = block->lastRow;
      // In fallback mode the rows compared stop at the used range's Row(), however far lastRow
      // reaches.
      if (block->fallbackMode) lastRow = std::min<std::uint32_t>(lastRow, sheet.UsedRange().Row());
      // Row 1 is the header, so rows 2 to lastRow give lastRow - 1 stored rows.
      ASSERT_EQ(stored.size(), lastRow - 1);
      for (std::uint32_t r = 2; r <= lastRow; ++r) {
        ASSERT_EQ(stored[r - 2].size(), block->columnCount);
        for (std::uint32_t c = 1; c <= block->columnCount; ++c) {
          // Each stored value must equal the cell's displayed Text() after trimmedText.
          ASSERT_EQ(stored[r - 2][c - 1], convert::trimmedText(sheet.Cells(r, c).Text()))
              << excel::cellAddress(r, c);
        }
      }
    }
  }
}

}  // namespace
