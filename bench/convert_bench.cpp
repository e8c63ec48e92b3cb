// quarrix-convert-bench: converts a workbook's first worksheet into the server, end to end,
// and compares the rate with the server's own bulk path, LOAD DATA LOCAL INFILE, of the same
// texts into an identical table.
//
//   quarrix-convert-bench WORKBOOK
//
// The server, login and password come from QUARRIX_TEST_PORT, QUARRIX_TEST_USER and
// QUARRIX_TEST_PASSWORD (the sandbox's by default). Each side runs five times; the best
// time of each is reported.

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "convert/conversion.h"
#include "convert/sql_text.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "mysql/session.h"

namespace {

constexpr const char* kDatabase = "quarrix_bench";
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

mysql::Endpoint sandboxEndpoint() {
  mysql::Endpoint endpoint;
  endpoint.port = static_cast<unsigned>(std::stoul(environment("QUARRIX_TEST_PORT", "3306")));
  endpoint.user = environment("QUARRIX_TEST_USER", "quarrix");
  endpoint.password = environment("QUARRIX_TEST_PASSWORD", "quarrix-sandbox");
  return endpoint;
}

// Answers every question with yes and says nothing.
class QuietObserver : public convert::ConversionObserver {
 public:
  bool confirmOverwrite(const std::string&) override { return true; }
  void showMessage(const std::string& text, convert::MessageKind kind) override {
    if (kind != convert::MessageKind::Information) std::fprintf(stderr, "%s\n", text.c_str());
  }
  void runEnded(const convert::ConversionSummary&) override {}
};

// Writes the data rows' trimmed texts as CSV, every field in double quotes.
std::size_t writeCsv(const std::string& workbook, const std::string& csv) {
  excel::Application application;
  excel::Workbook book = application.Workbooks().Open(workbook);
  const excel::Worksheet sheet = book.Sheets().Item(1).Worksheet();
  const excel::Range used = sheet.UsedRange();
  std::vector<std::string> cells(used.LastColumn());
  std::ofstream out(csv, std::ios::binary);
  std::size_t rows = 0;
  auto flush = [&] {
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (j > 0) out << ',';
      out << '"';
      for (char c : convert::trimmedText(cells[j])) out << (c == '"' ? "\"\"" : std::string(1, c));
      out << '"';
      cells[j].clear();
    }
    out << '\n';
    ++rows;
  };
  std::uint32_t current = 2;
  sheet.Range(excel::cellAddress(2, 1), excel::cellAddress(used.LastRow(), used.LastColumn()))
      .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view text) {
        while (current < row) flush(), ++current;
        cells[column - 1].assign(text);
      });
  while (current <= used.LastRow()) flush(), ++current;
  return rows;
}

// LOAD DATA LOCAL INFILE needs the client's local-infile switch, which the program's own
// sessions keep off; this connection is the benchmark's alone.
double loadData(const mysql::Endpoint& endpoint, const std::string& csv, const char* table) {
  MYSQL* handle = mysql_init(nullptr);
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const unsigned char localInfile = 1;
  mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(handle, endpoint.host.c_str(), endpoint.user.c_str(),
                         endpoint.password.c_str(), kDatabase, endpoint.port, nullptr,
                         0) == nullptr) {
    std::fprintf(stderr, "quarrix-convert-bench: %s\n", mysql_error(handle));
    std::exit(1);
  }
  auto run = [&](const std::string& sql) {
    if (mysql_real_query(handle, sql.data(), sql.size()) != 0) {
      std::fprintf(stderr, "quarrix-convert-bench: %s\n", mysql_error(handle));
      std::exit(1);
    }
  };
  run(std::string("truncate table `") + table + "`");
  const auto start = Clock::now();
  run("start transaction");
  run("load data local infile '" + csv + "' into table `" + table +
      "` character set utf8mb4 fields terminated by ',' optionally enclosed by '\"' escaped by '' "
      "lines terminated by '\\n'");
  run("commit");
  const double seconds = secondsSince(start);
  mysql_close(handle);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrix-convert-bench WORKBOOK\n");
    return 2;
  }
  const std::string workbook = argv[1];
  const mysql::Endpoint endpoint = sandboxEndpoint();
  try {
    mysql::Session session;
    if (mysql::Status connected = session.connect(endpoint); !connected.isOk()) {
      std::fprintf(stderr, "quarrix-convert-bench: %s (is `./run db start` running?)\n",
                   connected.toString().c_str());
      return 1;
    }
    std::string sheetName;
    {
      excel::Application application;
      sheetName = application.Workbooks().Open(workbook).Sheets().Item(1).Name();
    }

    double convertBest = 1e9;
    std::uint64_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The previous round's database goes before the clock starts.
      session.execute(std::string("drop database if exists `") + kDatabase + "`");
      QuietObserver observer;
      convert::SessionDestination destination(session);
      convert::ConversionRun run(destination, observer);
      const auto start = Clock::now();
      const convert::ConversionSummary summary =
          run.run({workbook, kDatabase, {{1, sheetName, true}}, {}});
      convertBest = std::min(convertBest, secondsSince(start));
      if (!summary.fullySucceeded()) {
        std::fprintf(stderr, "quarrix-convert-bench: the conversion did not succeed\n");
        return 1;
      }
      rows = summary.rowsWritten;
    }

    const std::string table = convert::tableName(sheetName).text;
    const std::string csv = (std::filesystem::temp_directory_path() / "quarrix-bench.csv").string();
    const std::size_t csvRows = writeCsv(workbook, csv);
    if (!session.execute("create table `load_copy` like `" + table + "`").isOk()) {
      std::fprintf(stderr, "quarrix-convert-bench: cannot make the LOAD DATA table\n");
      return 1;
    }
    double loadBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      loadBest = std::min(loadBest, loadData(endpoint, csv, "load_copy"));
    }
    mysql::Rows count;
    session.query("select count(*) from `load_copy`", count);
    session.execute(std::string("drop database `") + kDatabase + "`");
    std::filesystem::remove(csv);

    const double convertRate = static_cast<double>(rows) / convertBest;
    const double loadRate = static_cast<double>(csvRows) / loadBest;
    std::printf(
        "%s: %llu rows into the server\n"
        "  conversion, end to end (open, read, create, insert, commit): %.2f s, %.0f rows/s\n"
        "  LOAD DATA LOCAL INFILE of the same texts (%s rows):        %.2f s, %.0f rows/s\n"
        "  conversion / LOAD DATA: %.2f\n",
        workbook.c_str(), static_cast<unsigned long long>(rows), convertBest, convertRate,
        count.empty() || !count[0][0] ? "?" : count[0][0]->c_str(), loadBest, loadRate,
        convertRate / loadRate);
  } catch (const excel::AutomationError& error) {
    std::fprintf(stderr, "quarrix-convert-bench: %s\n", error.description().c_str());
    return 1;
  }
  return 0;
}
