// quarrix-convert-bench: converts a workbook's first worksheet into the server, end to end,
// and compares the rate with the server's own bulk path, LOAD DATA LOCAL INFILE, of the same
// texts into an identical table.
//
//   quarrix-convert-bench WORKBOOK
//
// The server, login and password come from QUARRIX_TEST_PORT, QUARRIX_TEST_USER and
// QUARRIX_TEST_PASSWORD (the sandbox's by default). Each side runs QUARRIX_BENCH_ROUNDS
// times (five by default); the best time of each is reported, with the processor time the
// client process and, when it runs on this machine, the server process spent in that round.
// With QUARRIX_BENCH_SENDING=1 the rows' texts are also sent from memory through RowWriter,
// which times the sending side without the reading.

#include <mysql.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "convert/conversion.h"
#include "convert/destination.h"
#include "convert/row_writer.h"
#include "convert/sql_text.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "mysql/session.h"

namespace {

constexpr const char* kDatabase = "quarrix_bench";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Processor seconds (user and system) this process has spent so far.
double clientSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds the process `pid` has spent so far, or a negative number when it
// cannot be read (the server runs elsewhere).
double processSeconds(long pid) {
  if (pid <= 0) return -1;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The server's process id, from its pid file when that is on this machine.
long serverPid(mysql::Session& session) {
  mysql::Rows rows;
  if (!session.query("select @@pid_file", rows).isOk() || rows.empty() || !rows[0][0]) return 0;
  std::ifstream in(*rows[0][0]);
  long pid = 0;
  in >> pid;
  return pid;
}

// One side's best round: its time and the processor time spent in it.
struct Best {
  double seconds = 1e9;
  double client = 0;
  double server = 0;
  void take(double wall, double clientCpu, double serverCpu) {
    if (wall >= seconds) return;
    seconds = wall;
    client = clientCpu;
    server = serverCpu;
  }
};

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

// Data rows' trimmed texts held in memory, back to back, row-major; cell i ends at ends[i].
struct Texts {
  std::size_t columns = 0;
  std::string bytes;
  std::vector<std::size_t> ends;
};

// Writes the data rows' trimmed texts as CSV, every field in double quotes, and into
// `texts` when that is given.
std::size_t writeCsv(const std::string& workbook, const std::string& csv, Texts* texts) {
  excel::Application application;
  excel::Workbook book = application.Workbooks().Open(workbook);
  const excel::Worksheet sheet = book.Sheets().Item(1).Worksheet();
  const excel::Range used = sheet.UsedRange();
  std::vector<std::string> cells(used.LastColumn());
  if (texts != nullptr) texts->columns = cells.size();
  std::ofstream out(csv, std::ios::binary);
  std::size_t rows = 0;
  auto flush = [&] {
    for (std::size_t j = 0; j < cells.size(); ++j) {
      if (j > 0) out << ',';
      out << '"';
      for (char c : convert::trimmedText(cells[j])) out << (c == '"' ? "\"\"" : std::string(1, c));
      out << '"';
      if (texts != nullptr) {
        texts->bytes += convert::trimmedText(cells[j]);
        texts->ends.push_back(texts->bytes.size());
      }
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
void loadData(const mysql::Endpoint& endpoint, const std::string& csv, const char* table,
              long server, Best& best) {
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
  const double client0 = clientSeconds();
  const double server0 = processSeconds(server);
  run("start transaction");
  run("load data local infile '" + csv + "' into table `" + table +
      "` character set utf8mb4 fields terminated by ',' optionally enclosed by '\"' escaped by '' "
      "lines terminated by '\\n'");
  run("commit");
  best.take(secondsSince(start), clientSeconds() - client0, processSeconds(server) - server0);
  mysql_close(handle);
}

// Sends the rows of `texts` through RowWriter, as the conversion does, into a new copy of
// `table`: the sending side alone, without reading the workbook.
void sendFromMemory(mysql::Session& session, const Texts& texts, const std::string& table,
                    long server, Best& best) {
  auto run = [&](const std::string& sql) {
    if (mysql::Status status = session.execute(sql); !status.isOk()) {
      std::fprintf(stderr, "quarrix-convert-bench: %s\n", status.toString().c_str());
      std::exit(1);
    }
  };
  run("drop table if exists `send_copy`");
  run("create table `send_copy` like `" + table + "`");
  mysql::Rows columns;
  session.query(
      "select group_concat(concat('`', column_name, '` ') order by ordinal_position) "
      "from information_schema.columns where table_schema = database() and "
      "table_name = 'send_copy'",
      columns);
  const std::string head =
      "INSERT INTO `send_copy`(" + columns.at(0).at(0).value_or("") + ") values(";
  convert::SessionDestination destination(session);
  std::vector<convert::RefusedRow> refused;
  std::vector<std::string> row(texts.columns);
  const auto start = Clock::now();
  const double client0 = clientSeconds();
  const double server0 = processSeconds(server);
  run("start transaction");
  {
    convert::RowWriter writer(destination, head, texts.columns, "bench", refused);
    std::size_t begin = 0;
    for (std::size_t i = 0, r = 0; i < texts.ends.size(); i += texts.columns, ++r) {
      for (std::size_t c = 0; c < texts.columns; ++c) {
        row[c].assign(texts.bytes, begin, texts.ends[i + c] - begin);
        begin = texts.ends[i + c];
      }
      const std::uint32_t rowNumber = static_cast<std::uint32_t>(r + 2);
      if (!writer.addRow(rowNumber, std::span<const std::string>(row)).isOk()) {
        std::fprintf(stderr, "quarrix-convert-bench: the connection was lost\n");
        std::exit(1);
      }
    }
    if (!writer.flush().isOk() || !refused.empty()) {
      std::fprintf(stderr, "quarrix-convert-bench: the rows from memory were not all sent\n");
      std::exit(1);
    }
  }
  run("commit");
  best.take(secondsSince(start), clientSeconds() - client0, processSeconds(server) - server0);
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

    const int rounds = std::max(1, std::stoi(environment("QUARRIX_BENCH_ROUNDS", "5")));
    const long server = serverPid(session);
    Best convertBest;
    std::uint64_t rows = 0;
    for (int round = 0; round < rounds; ++round) {
      // The previous round's database goes before the clock starts.
      session.execute(std::string("drop database if exists `") + kDatabase + "`");
      QuietObserver observer;
      convert::SessionDestination destination(session);
      convert::ConversionRun run(destination, observer);
      const auto start = Clock::now();
      const double client0 = clientSeconds();
      const double server0 = processSeconds(server);
      const convert::ConversionSummary summary =
          run.run({workbook, kDatabase, {{1, sheetName, true}}, {}});
      convertBest.take(secondsSince(start), clientSeconds() - client0,
                       processSeconds(server) - server0);
      if (!summary.fullySucceeded()) {
        std::fprintf(stderr, "quarrix-convert-bench: the conversion did not succeed\n");
        return 1;
      }
      rows = summary.rowsWritten;
    }

    const std::string table = convert::tableName(sheetName).text;
    const std::string csv = (std::filesystem::temp_directory_path() / "quarrix-bench.csv").string();
    const bool sending = environment("QUARRIX_BENCH_SENDING", "0") != "0";
    Texts texts;
    const std::size_t csvRows = writeCsv(workbook, csv, sending ? &texts : nullptr);
    if (!session.execute("create table `load_copy` like `" + table + "`").isOk()) {
      std::fprintf(stderr, "quarrix-convert-bench: cannot make the LOAD DATA table\n");
      return 1;
    }
    Best loadBest;
    for (int round = 0; round < rounds; ++round)
      loadData(endpoint, csv, "load_copy", server, loadBest);
    mysql::Rows count;
    session.query("select count(*) from `load_copy`", count);
    Best sendBest;
    if (sending) {
      session.execute(std::string("use `") + kDatabase + "`");
      for (int round = 0; round < rounds; ++round) {
        sendFromMemory(session, texts, table, server, sendBest);
      }
    }
    session.execute(std::string("drop database `") + kDatabase + "`");
    std::filesystem::remove(csv);

    const double convertRate = static_cast<double>(rows) / convertBest.seconds;
    const double loadRate = static_cast<double>(csvRows) / loadBest.seconds;
    std::printf(
        "%s: %llu rows into the server, best of %d rounds\n"
        "  conversion, end to end (open, read, create, insert, commit): %.2f s, %.0f rows/s\n"
        "  LOAD DATA LOCAL INFILE of the same texts (%s rows):        %.2f s, %.0f rows/s\n"
        "  conversion / LOAD DATA: %.2f\n",
        workbook.c_str(), static_cast<unsigned long long>(rows), rounds, convertBest.seconds,
        convertRate, count.empty() || !count[0][0] ? "?" : count[0][0]->c_str(), loadBest.seconds,
        loadRate, convertRate / loadRate);
    std::printf(
        "  processor seconds, client / server: conversion %.2f / %.2f, LOAD DATA %.2f / %.2f\n",
        convertBest.client, convertBest.server, loadBest.client, loadBest.server);
    if (sending) {
      std::printf(
          "  the same rows from memory through RowWriter: %.2f s, %.0f rows/s, %.2f of LOAD DATA; "
          "processor seconds %.2f / %.2f\n",
          sendBest.seconds, static_cast<double>(csvRows) / sendBest.seconds,
          loadBest.seconds / sendBest.seconds, sendBest.client, sendBest.server);
    }
  } catch (const excel::AutomationError& error) {
    std::fprintf(stderr, "quarrix-convert-bench: %s\n", error.description().c_str());
    return 1;
  }
  return 0;
}
