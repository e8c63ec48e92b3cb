// Worksheets converted while they are read, against the same worksheets read whole first:
// the tables must be identical, column definitions and rows, whatever a late row asks of
// the table. Then Stop, a cut connection and a refusal deep inside a streamed sheet.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "conversion_support.h"
#include "convert/conversion.h"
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

// The run that reads every worksheet whole before its table is created.
class StoredDestination : public convert::SessionDestination {
 public:
  using SessionDestination::SessionDestination;
  bool overlapsReading() const override { return false; }
};

std::string worksheetWithDimension(const std::string& dimension, const std::string& sheetData) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet ") +
         xlsx_test::kMainNs + "><dimension ref=\"" + dimension + "\"/><sheetData>" + sheetData +
         "</sheetData></worksheet>";
}

// Rows 2 to `last` with numbers in `columns` columns from `first`; `extra` is added to the
// row it names (its own cells, after the others).
std::string numberRows(int last, int columns, int extraRow = 0, const std::string& extra = "",
                       int first = 1) {
  std::string data;
  for (int r = 2; r <= last; ++r) {
    std::string cells;
    for (int c = first; c < first + columns; ++c) {
      cells += number(excel::cellAddress(r, c), std::to_string(r * 100 + c));
    }
    if (r == extraRow) cells += extra;
    data += row(r, cells);
  }
  return data;
}

std::string header(int columns, int first = 1) {
  std::string cells;
  for (int c = first; c < first + columns; ++c) {
    cells += text(excel::cellAddress(1, c), "Col" + std::to_string(c));
  }
  return row(1, cells);
}

std::string databaseName(const std::string& suffix) {
  std::string name = std::string("stream_") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.substr(0, 60) + "_" + suffix;
}

class StreamedConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox::connect(m_session));
    ASSERT_TRUE(sandbox::connect(m_reader));
    dropAll();
  }
  void TearDown() override { dropAll(); }

  void dropAll() {
    for (const std::string& database : {m_streamed, m_stored}) {
      m_reader.execute("drop database if exists " + mysql::quoteIdentifier(database));
    }
  }

  convert::ConversionSummary convert(convert::Destination& destination, const std::string& path,
                                     std::vector<convert::WorksheetChoice> items,
                                     const std::string& database) {
    convert::ConversionRun run(destination, m_observer);
    m_run = &run;
    convert::ConversionSummary summary =
        run.run({path, database, std::move(items), {}, m_headerRow});
    m_run = nullptr;
    return summary;
  }
  convert::ConversionSummary streamed(const std::string& path,
                                      std::vector<convert::WorksheetChoice> items) {
    convert::SessionDestination destination(m_session);
    return convert(destination, path, std::move(items), m_streamed);
  }

  // Every column's definition as the server reports it, table by table.
  std::vector<std::string> definitions(const std::string& database) {
    mysql::Rows rows;
    const mysql::Status status = m_reader.query(
        "select table_name, ordinal_position, column_name, column_type, column_default, "
        "is_nullable, character_maximum_length, character_octet_length, collation_name "
        "from information_schema.columns where table_schema = " +
            conversion_test::quoted(database) + " order by table_name, ordinal_position",
        rows);
    EXPECT_TRUE(status.isOk()) << status.toString();
    std::vector<std::string> lines;
    for (const mysql::Row& row : rows) {
      std::string line;
      for (const auto& field : row) line += (field ? *field : std::string("NULL")) + "|";
      lines.push_back(line);
    }
    return lines;
  }
  std::string createOptions(const std::string& database) {
    mysql::Rows rows;
    m_reader.query("select group_concat(table_name, ':', create_options order by table_name) "
                   "from information_schema.tables where table_schema = " +
                       conversion_test::quoted(database),
                   rows);
    return rows.empty() || !rows[0][0] ? std::string() : *rows[0][0];
  }

  // Converts `path` both ways and expects the same outcome and the same tables.
  void expectSameAsStored(const std::string& path, std::vector<convert::WorksheetChoice> items) {
    const convert::ConversionSummary fromStream = streamed(path, items);
    StoredDestination stored(m_session);
    const convert::ConversionSummary fromStore = convert(stored, path, items, m_stored);
    EXPECT_EQ(fromStream.end, fromStore.end);
    EXPECT_EQ(fromStream.converted, fromStore.converted);
    EXPECT_EQ(fromStream.rowsWritten, fromStore.rowsWritten);
    EXPECT_EQ(fromStream.rowsLeftOut, fromStore.rowsLeftOut);
    ASSERT_EQ(fromStream.skipped.size(), fromStore.skipped.size());
    for (std::size_t i = 0; i < fromStream.skipped.size(); ++i) {
      EXPECT_EQ(fromStream.skipped[i].reason, fromStore.skipped[i].reason);
    }
    ASSERT_EQ(fromStream.refused.size(), fromStore.refused.size());
    for (std::size_t i = 0; i < fromStream.refused.size(); ++i) {
      EXPECT_EQ(fromStream.refused[i].row, fromStore.refused[i].row);
    }
    EXPECT_EQ(definitions(m_streamed), definitions(m_stored));
    EXPECT_EQ(createOptions(m_streamed), createOptions(m_stored));
    mysql::Rows tables;
    m_reader.query("select table_name from information_schema.tables where table_schema = " +
                       conversion_test::quoted(m_stored),
                   tables);
    EXPECT_EQ(tables.size(), fromStore.converted.size());
    for (const mysql::Row& table : tables) {
      EXPECT_EQ(conversion_test::tableRows(m_reader, m_streamed, *table[0]),
                conversion_test::tableRows(m_reader, m_stored, *table[0]))
          << "table " << *table[0];
    }
  }

  // Each test has databases of its own, so that tests may run side by side.
  const std::string m_streamed = databaseName("s");
  const std::string m_stored = databaseName("t");
  std::uint32_t m_headerRow = 1;
  mysql::Session m_session;
  mysql::Session m_reader;
  RecordingObserver m_observer;
  convert::ConversionRun* m_run = nullptr;
};

struct WideningCase {
  const char* label;
  std::string part;
  // The type the widened column must end with, and its 1-based position.
  int column;
  const char* type;
};

TEST_F(StreamedConversionTest, LateRowsThatNeedMoreOfTheTableGiveTheStoredTable) {
  const std::string longText(300, 'w');
  const WideningCase cases[] = {
      {"a long value on the last row",
       xlsx_test::worksheet(header(3) + numberRows(5000, 3, 5000, text("D5000", longText))), 4,
       "text"},
      {"a value too long for Text late",
       xlsx_test::worksheet(header(2) +
                            numberRows(3000, 2, 2999, text("C2999", std::string(70000, 'm')))),
       3, "mediumtext"},
      {"a column beyond the header's last after 100,000 rows",
       xlsx_test::worksheet(header(3) + numberRows(100001, 3, 100001, number("F100001", "7"))),
       6, "varchar(255)"},
      {"a sheet that passes 64 columns late",
       xlsx_test::worksheet(header(60) + numberRows(4000, 60, 3500, number("BR3500", "70"))), 1,
       "text"},
      {"a cell left of the header's first late",
       xlsx_test::worksheet(header(3, 2) + numberRows(3000, 3, 2900, number("A2900", "1"), 2)),
       5, "varchar(255)"},
      {"a declared dimension far too small",
       worksheetWithDimension("A1:B2", header(5) + numberRows(4000, 5)), 5, "varchar(255)"},
      {"rows out of order: read the stored way",
       xlsx_test::worksheet(header(2) + numberRows(4000, 2) + row(3000, text("C3000", "late"))),
       3, "varchar(255)"},
      {"a merged area over a value sent: read the stored way",
       xlsx_test::worksheet(header(2) + numberRows(4000, 2),
                            "<mergeCells count=\"1\"><mergeCell ref=\"A3000:B3000\"/></mergeCells>"),
       2, "varchar(255)"},
      {"a declared dimension far too large",
       worksheetWithDimension("A1:CV900000", header(3) + numberRows(4000, 3)), 3,
       "varchar(255)"},
  };
  for (const WideningCase& widening : cases) {
    SCOPED_TRACE(widening.label);
    dropAll();
    const WorkbookFile book(xlsx_test::Package().sheet("S", widening.part));
    expectSameAsStored(book.path(), conversion_test::items({"S"}));
    mysql::Rows type;
    m_reader.query("select column_type from information_schema.columns where table_schema = '" +
                       m_streamed + "' and table_name = 'S' and ordinal_position = " +
                       std::to_string(widening.column),
                   type);
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(*type[0][0], widening.type);
  }
}

TEST_F(StreamedConversionTest, FixtureWorksheetsGiveTheStoredTables) {
  for (const auto& entry : std::filesystem::directory_iterator(QUARRIX_FIXTURES)) {
    const std::string file = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    const bool needsPassword =
        file.rfind("password_", 0) == 0 ||
        std::filesystem::exists(std::string(QUARRIX_FIXTURES) + "/expected/" + file + ".password");
    if ((ext != ".xlsx" && ext != ".xls" && ext != ".xlsb") || needsPassword) continue;
    SCOPED_TRACE(file);
    std::vector<convert::WorksheetChoice> items;
    try {
      excel::Application application;
      const excel::Sheets sheets = application.Workbooks().Open(entry.path().string()).Sheets();
      for (int i = 1; i <= sheets.Count(); ++i) {
        if (sheets.Item(i).Kind() == excel::SheetKind::Worksheet) {
          items.push_back({i, sheets.Item(i).Name(), true});
        }
      }
    } catch (const excel::AutomationError&) {
      continue;  // a workbook that does not open converts nothing either way
    }
    dropAll();
    m_observer = RecordingObserver();
    expectSameAsStored(entry.path().string(), items);
  }
}

// A title block above the header: row 3 names the columns, rows 1 and 2 are left out, and
// the rows keep their spreadsheet numbers.
TEST_F(StreamedConversionTest, HeaderRowBelowATitleBlockNamesTheColumns) {
  m_headerRow = 3;
  const std::string title = row(1, text("A1", "Quarterly report")) + row(2, text("B2", "2026"));
  const WorkbookFile book(
      xlsx_test::Package()
          .sheet("Long", xlsx_test::worksheet(title + row(3, text("A3", "Id") + text("B3", "Sum")) +
                                              numberRows(5000, 2).substr(
                                                  numberRows(3, 2).size())))
          .sheet("Short", xlsx_test::worksheet(title)));
  expectSameAsStored(book.path(), conversion_test::items({"Long", "Short"}));
  const convert::ConversionSummary summary =
      streamed(book.path(), conversion_test::items({"Long", "Short"}));
  EXPECT_EQ(conversion_test::columnNamesOf(m_reader, m_streamed, "Long"),
            (std::vector<std::string>{"Id", "Sum"}));
  const Rows rows = conversion_test::tableRows(m_reader, m_streamed, "Long");
  ASSERT_EQ(rows.size(), 4997u);
  EXPECT_EQ(rows.front(), (std::vector<std::string>{"401", "402"}));
  EXPECT_EQ(summary.rowsLeftOut, 2u);
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "Short");
  EXPECT_TRUE(summary.skipped[0].empty);
  EXPECT_EQ(summary.skipped[0].reason, "its rows end at row 2, above the header row 3");
}

TEST_F(StreamedConversionTest, RowRefusedDeepInsideAStreamedSheetIsReportedWithItsNumber) {
  const WorkbookFile book(xlsx_test::Package().sheet(
      "S", xlsx_test::worksheet(header(2) + numberRows(9000, 2, 8500, text("C8500", "REFUSE")))));
  RefusingDestination destination(m_session);
  const convert::ConversionSummary summary =
      convert(destination, book.path(), conversion_test::items({"S"}), m_streamed);
  EXPECT_EQ(summary.end, convert::RunEnd::Completed);
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_EQ(summary.refused[0].row, 8500u);
  EXPECT_EQ(summary.rowsWritten, 8998u);
  EXPECT_EQ(conversion_test::tableRows(m_reader, m_streamed, "S").size(), 8998u);

  // Below a header row of its own, the refused row keeps its number in the worksheet.
  dropAll();
  m_headerRow = 2;
  const convert::ConversionSummary below =
      convert(destination, book.path(), conversion_test::items({"S"}), m_streamed);
  ASSERT_EQ(below.refused.size(), 1u);
  EXPECT_EQ(below.refused[0].row, 8500u);
  EXPECT_EQ(below.rowsWritten, 8997u);
}

// Reports rows while they are written, so that a test can act in the middle of a sheet.
class MidwayObserver : public RecordingObserver {
 public:
  std::function<void(std::uint32_t)> onProgress;
  std::vector<std::uint32_t> totals;
  void rowsProgress(const std::string&, std::uint32_t row, std::uint32_t lastRow) override {
    totals.push_back(lastRow);
    if (onProgress) onProgress(row);
  }
};

class StreamedInterruptionTest : public StreamedConversionTest {
 protected:
  convert::ConversionSummary run(const std::string& path,
                                 std::vector<convert::WorksheetChoice> items) {
    convert::SessionDestination destination(m_session);
    convert::ConversionRun run(destination, m_midway);
    m_run = &run;
    convert::ConversionSummary summary = run.run({path, m_streamed, std::move(items), {}});
    m_run = nullptr;
    return summary;
  }
  bool tableExists(const std::string& table) {
    return !conversion_test::columnNamesOf(m_reader, m_streamed, table).empty();
  }
  MidwayObserver m_midway;
};

TEST_F(StreamedInterruptionTest, StopAfterTheTableWasWidenedLeavesNothingOfIt) {
  // The widening commits the rows before it; Stop must still take the whole table away.
  const WorkbookFile book(xlsx_test::Package()
                              .sheet("Wide", xlsx_test::worksheet(
                                                 header(2) + numberRows(200000, 2, 5000,
                                                                        text("C5000", "late"))))
                              .sheet("Never", xlsx_test::worksheet(header(1))));
  m_midway.onProgress = [this](std::uint32_t row) {
    if (row > 20000 && m_run != nullptr) m_run->requestStop();
  };
  const convert::ConversionSummary summary =
      run(book.path(), conversion_test::items({"Wide", "Never"}));
  EXPECT_EQ(summary.end, convert::RunEnd::Stopped);
  EXPECT_TRUE(summary.converted.empty());
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].name, "Wide");
  EXPECT_EQ(summary.rowsWritten, 0u);
  EXPECT_FALSE(tableExists("Wide"));
  EXPECT_FALSE(tableExists("Never"));
}

TEST_F(StreamedInterruptionTest, ConnectionCutInTheMiddleEndsTheRunTruthfully) {
  struct Case {
    const char* label;
    std::string cut;
    std::string left;
    bool rowsLeft;
  };
  const Case cases[] = {
      {"in one transaction", numberRows(200000, 2),
       "; its table `Cut` was left on the server, empty", false},
      {"after a widening committed the rows before it",
       numberRows(200000, 2, 5000, text("C5000", "late")),
       "; its table `Cut` was left on the server, with the rows committed before", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m_reader.execute("drop database if exists " + mysql::quoteIdentifier(m_streamed));
    m_midway = MidwayObserver();
    ASSERT_TRUE(sandbox::connect(m_session));
    mysql::Rows id;
    ASSERT_TRUE(m_session.query("select connection_id()", id).isOk());
    const std::string connection = *id[0][0];
    const WorkbookFile book(xlsx_test::Package()
                                .sheet("Done", xlsx_test::worksheet(header(1) + numberRows(10, 1)))
                                .sheet("Cut", xlsx_test::worksheet(header(2) + c.cut))
                                .sheet("Never", xlsx_test::worksheet(header(1))));
    bool cut = false;
    m_midway.onProgress = [&](std::uint32_t row) {
      if (row > 20000 && !cut) {
        cut = true;
        ASSERT_TRUE(m_reader.execute("kill connection " + connection).isOk());
      }
    };
    const convert::ConversionSummary summary =
        run(book.path(), conversion_test::items({"Done", "Cut", "Never"}));
    EXPECT_TRUE(cut);
    EXPECT_EQ(summary.end, convert::RunEnd::Ended);
    EXPECT_EQ(summary.converted, (std::vector<std::string>{"Done"}));
    EXPECT_EQ(summary.rowsWritten, 9u);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].name, "Cut");
    EXPECT_EQ(summary.skipped[0].reason.rfind("the connection with the server was lost: ", 0), 0u);
    EXPECT_TRUE(summary.skipped[0].reason.ends_with(c.left)) << summary.skipped[0].reason;
    ASSERT_FALSE(m_midway.messages.empty());
    EXPECT_EQ(m_midway.messages[0].rfind("The connection with the MySQL server was lost.\n", 0),
              0u);
    // Only a widening's commit keeps rows of the cut worksheet.
    EXPECT_EQ(conversion_test::tableRows(m_reader, m_streamed, "Cut").size(),
              c.rowsLeft ? 4998u : 0u);
  }
}

TEST_F(StreamedInterruptionTest, ProgressCountsTowardsTheDeclaredRowsFromTheStart) {
  const WorkbookFile book(xlsx_test::Package().sheet(
      "S", worksheetWithDimension("A1:B20000", header(2) + numberRows(20000, 2))));
  const convert::ConversionSummary summary = run(book.path(), conversion_test::items({"S"}));
  ASSERT_EQ(summary.end, convert::RunEnd::Completed);
  ASSERT_FALSE(m_midway.totals.empty());
  EXPECT_EQ(m_midway.totals.front(), 20000u) << "the declared rows, before the sheet is read";
  EXPECT_EQ(m_midway.totals.back(), 20000u);
}

}  // namespace
