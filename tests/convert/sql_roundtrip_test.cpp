// The statement texts run against the sandbox server: what goes in must come back byte for
// byte, and the sheets that the naming and typing rules exist for must convert.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/sql_text.h"
#include "mysql/sql_quote.h"
#include "sandbox.h"

namespace {

using Texts = std::vector<std::string>;

// A worksheet held in memory: its name, the header row and the data rows.
struct Sheet {
  std::string name;
  Texts headers;
  std::vector<Texts> rows;
};

struct Written {
  std::string table;
  Texts columns;
};

// Builds and sends the create statement and one row statement per data row.
::testing::AssertionResult writeSheet(mysql::Session& session, const Sheet& sheet,
                                      Written& written) {
  const convert::ColumnNames names = convert::columnNames(sheet.headers);
  std::vector<convert::ColumnStats> stats(names.names.size());
  for (const Texts& row : sheet.rows) {
    for (std::size_t j = 0; j < row.size(); ++j) stats[j].add(row[j]);
  }
  written.table = convert::tableName(sheet.name).text;
  written.columns = names.names;
  const std::string create =
      convert::createStatement(written.table, convert::columnDefinitions(names.names, stats));
  if (const mysql::Status s = session.execute(create); !s.isOk()) {
    return ::testing::AssertionFailure() << create.substr(0, 200) << ": " << s.toString();
  }
  const std::string head = convert::insertHead(written.table, names.names);
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    if (const mysql::Status s = session.execute(convert::rowStatement(head, sheet.rows[r]));
        !s.isOk()) {
      return ::testing::AssertionFailure() << "row " << r + 2 << ": " << s.toString();
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<Texts> readBack(mysql::Session& session, const std::string& table) {
  mysql::Rows rows;
  const mysql::Status s = session.query("SELECT * FROM " + mysql::quoteIdentifier(table), rows);
  EXPECT_TRUE(s.isOk()) << s.toString();
  std::vector<Texts> out;
  for (const mysql::Row& row : rows) {
    Texts& texts = out.emplace_back();
    for (const auto& field : row) texts.push_back(field.value_or("<NULL>"));
  }
  std::sort(out.begin(), out.end());
  return out;
}

Texts columnsOf(mysql::Session& session, const std::string& database, const std::string& table) {
  mysql::Rows rows;
  std::string sql = "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ";
  mysql::appendQuotedString(sql, database);
  sql += " AND TABLE_NAME = ";
  mysql::appendQuotedString(sql, table);
  sql += " ORDER BY ORDINAL_POSITION";
  EXPECT_TRUE(session.query(sql, rows).isOk());
  Texts names;
  for (const mysql::Row& row : rows) names.push_back(row.at(0).value_or("<NULL>"));
  return names;
}

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(RoundTrip, ValuesComeBackByteForByte) {
  sandbox::ScratchDatabase db("quarrix_test_values");
  ASSERT_TRUE(db.ok());
  const Texts values = {
      "O'Brien",
      "''",
      "back\\slash",
      "trailing backslash\\",
      "\\'",
      "\"double\" quotes",
      std::string("nul\0inside", 10),
      "tab\tand\nline feed\r\nand CR",
      "emoji 😀 and 𝄞",
      "'); DROP TABLE `x`; --",
      "%_ and `backtick`",
      std::string(300, 'L'),
      repeat("€", 32767),
  };
  Sheet sheet{"Values", {"Value", "Index"}, {}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    sheet.rows.push_back({values[i], std::to_string(100 + i)});
  }
  sheet.rows.push_back({"", "199"});

  Written written;
  ASSERT_TRUE(writeSheet(db.session(), sheet, written));
  std::vector<Texts> expected = sheet.rows;
  std::sort(expected.begin(), expected.end());
  const std::vector<Texts> got = readBack(db.session(), written.table);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << "row " << i << " of " << got.size();
  }
}

TEST(RoundTrip, WideSheetsConvert) {
  sandbox::ScratchDatabase db("quarrix_test_wide");
  ASSERT_TRUE(db.ok());
  for (const std::size_t width : {64u, 65u, 300u}) {
    Sheet sheet{"Wide" + std::to_string(width), {}, {}};
    Texts full;
    for (std::size_t j = 0; j < width; ++j) {
      sheet.headers.push_back("Column " + std::to_string(j + 1));
      full.push_back(repeat("é", 255));
    }
    sheet.rows = {full, Texts(width, "x")};
    Written written;
    ASSERT_TRUE(writeSheet(db.session(), sheet, written)) << width << " columns";
    std::vector<Texts> expected = sheet.rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readBack(db.session(), written.table), expected) << width << " columns";
  }
}

TEST(RoundTrip, NamesTheServerWouldRefuseStillMakeTheTable) {
  sandbox::ScratchDatabase db("quarrix_test_names");
  ASSERT_TRUE(db.ok());
  const Sheet sheets[] = {
      {"Data 📊 ", {"A", "A3", "A"}, {{"1", "2", "3"}}},
      {"Q`1", {"x`y", "Type Varchar(255)", "Price 💶"}, {{"a", "b", "c"}}},
      {"Folding", {"ǅ", "ǆ", "İ", "i", "Ärger", "ärger", "ä", "a"}, {Texts(8, "v")}},
  };
  const std::string expectedTables[] = {"Data _", "Q`1", "Folding"};
  const Texts expectedColumns[] = {
      {"A", "A3", "A3_2"},
      {"x`y", "Type Varchar(255)", "Price _"},
      {"ǅ", "ǆ2", "İ", "i4", "Ärger", "ärger6", "ä", "a"},
  };
  for (std::size_t i = 0; i < std::size(sheets); ++i) {
    Written written;
    ASSERT_TRUE(writeSheet(db.session(), sheets[i], written)) << sheets[i].name;
    EXPECT_EQ(written.table, expectedTables[i]);
    EXPECT_EQ(columnsOf(db.session(), db.name(), written.table), expectedColumns[i]);
    EXPECT_EQ(readBack(db.session(), written.table), sheets[i].rows) << sheets[i].name;
  }
}

}  // namespace
