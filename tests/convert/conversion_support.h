#pragma once

// Shared pieces of the conversion run's tests: a recording observer, workbooks written to a
// temporary folder, and reading a converted table back.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../excel/xlsx_test_package.h"
#include "convert/conversion.h"
#include "convert/destination.h"
#include "mysql/session.h"
#include "mysql/sql_quote.h"
#include "sandbox.h"

namespace conversion_test {

// Remembers every report in order as one line of text, and answers the overwrite question.
class RecordingObserver : public convert::ConversionObserver {
 public:
  bool overwrite = true;
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  convert::ConversionSummary summary;
  // Called at rowsStarted (tests use it to stop the run or cut its connection).
  std::function<void(const std::string&)> onRowsStarted;

  bool confirmOverwrite(const std::string& existingName) override {
    questions.push_back(existingName);
    return overwrite;
  }
  void showMessage(const std::string& text, convert::MessageKind) override {
    messages.push_back(text);
    events.push_back("message");
  }
  void databaseReady() override { events.push_back("ready"); }
  void rowsStarted(const std::string& worksheet) override {
    events.push_back("rows " + worksheet);
    if (onRowsStarted) onRowsStarted(worksheet);
  }
  void worksheetConverted(const std::string& worksheet, std::uint64_t rows) override {
    events.push_back("converted " + worksheet + " " + std::to_string(rows));
  }
  void worksheetSkipped(const convert::SkippedWorksheet& skipped) override {
    events.push_back("skipped " + skipped.name);
  }
  void itemFinished(std::size_t finished, std::size_t ticked, bool) override {
    events.push_back(std::to_string(finished) + " of " + std::to_string(ticked));
  }
  void runEnded(const convert::ConversionSummary& ended) override {
    summary = ended;
    events.push_back("ended");
  }
};

// Passes statements and bound rows to the sandbox but refuses those holding "REFUSE", as a
// server refuses a value, and can claim a small statement limit.
class RefusingDestination : public convert::SessionDestination {
 public:
  using SessionDestination::SessionDestination;
  bool bindRows = false;
  std::size_t limit = 0;
  // Every INSERT statement's text, and "bound N" for N rows bound to one execution.
  std::vector<std::string> inserts;

  mysql::Status execute(std::string_view sql) override {
    if (sql.rfind("INSERT", 0) == 0) inserts.emplace_back(sql);
    if (sql.find("REFUSE") != std::string_view::npos) {
      return mysql::Status::failure(1366, "Incorrect string value");
    }
    return SessionDestination::execute(sql);
  }
  bool canBindRows() const override { return bindRows; }
  mysql::Status insertRows(std::string_view statement, std::size_t columns,
                           std::span<const std::string_view> cells) override {
    inserts.push_back("bound " + std::to_string(cells.size() / columns));
    for (const std::string_view cell : cells) {
      if (cell.find("REFUSE") != std::string_view::npos) {
        return mysql::Status::failure(1366, "Incorrect string value");
      }
    }
    return SessionDestination::insertRows(statement, columns, cells);
  }
  std::size_t maxStatementBytes() const override {
    return limit != 0 ? limit : SessionDestination::maxStatementBytes();
  }
};

// A cell of inline text, or a number, for xlsx_test::worksheet.
inline std::string text(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + value +
         "</t></is></c>";
}
inline std::string number(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}
inline std::string row(int number, const std::string& cells) {
  return "<row r=\"" + std::to_string(number) + "\">" + cells + "</row>";
}

// A workbook file in a folder of its own, removed with the object.
class WorkbookFile {
 public:
  WorkbookFile(const xlsx_test::Package& package, const std::string& name = "book.xlsx") {
    m_folder =
        std::filesystem::temp_directory_path() /
        ("quarrix-conversion-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++));
    std::filesystem::create_directories(m_folder);
    m_path = (m_folder / name).string();
    std::ofstream(m_path, std::ios::binary) << package.bytes();
  }
  ~WorkbookFile() { std::filesystem::remove_all(m_folder); }
  const std::string& path() const { return m_path; }

 private:
  static inline int s_counter = 0;
  std::filesystem::path m_folder;
  std::string m_path;
};

// Every list item of a workbook's worksheets, in order, all ticked, numbered from 1.
inline std::vector<convert::WorksheetChoice> items(const std::vector<std::string>& names) {
  std::vector<convert::WorksheetChoice> list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list.push_back({static_cast<int>(i + 1), names[i], true});
  }
  return list;
}

// The rows of `table` in `database`, each field's text ("NULL" for NULL), in insertion order.
inline std::vector<std::vector<std::string>> tableRows(mysql::Session& session,
                                                       const std::string& database,
                                                       const std::string& table) {
  mysql::Rows rows;
  const mysql::Status status = session.query(
      "select * from " + mysql::quoteIdentifier(database) + "." + mysql::quoteIdentifier(table),
      rows);
  EXPECT_TRUE(status.isOk()) << status.toString();
  std::vector<std::vector<std::string>> texts;
  for (const mysql::Row& row : rows) {
    std::vector<std::string>& line = texts.emplace_back();
    for (const auto& field : row) line.push_back(field ? *field : "NULL");
  }
  return texts;
}

inline std::string quoted(const std::string& text) {
  std::string out;
  mysql::appendQuotedString(out, text);
  return out;
}

// The column names of `table` in `database`, in their order.
inline std::vector<std::string> columnNamesOf(mysql::Session& session, const std::string& database,
                                              const std::string& table) {
  mysql::Rows rows;
  session.query("select column_name from information_schema.columns where table_schema = " +
                    quoted(database) + " and table_name = " + quoted(table) +
                    " order by ordinal_position",
                rows);
  std::vector<std::string> names;
  for (const mysql::Row& row : rows) names.push_back(row[0] ? *row[0] : "NULL");
  return names;
}

}  // namespace conversion_test
