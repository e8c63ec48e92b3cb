// quarrix-convert-bench: runs `quarrix-cli convert` and `quarrix-cli dump` on workbooks, each
// run a process of its own whose wall-clock time and peak memory (its maximum resident set,
// from wait4) are taken, and compares the conversion's rate with the server's own bulk path,
// LOAD DATA LOCAL INFILE, of the same texts into an identical table.
//
//   quarrix-convert-bench CLI [--rounds N] CASE...
//
//   --rounds N                   rounds of the cases that follow (3 until said otherwise)
//   --node PORT                  another node of the server's cluster on the same host: each
//                                table converted or loaded must have the same CHECKSUM TABLE
//                                there (the single-server ratio target then does not apply)
//   --against-load-data WORKBOOK convert the first worksheet, and LOAD DATA its texts
//   --convert WORKBOOK           convert the first worksheet
//   --dump WORKBOOK              dump the first worksheet to /dev/null
//
// Rounds of a conversion and of its LOAD DATA alternate, so that both meet the server in the
// same state. Each case prints a line per round as it goes; a table of all the cases follows
// at the end. The server, login and password come from QUARRIX_TEST_PORT, QUARRIX_TEST_USER
// and QUARRIX_TEST_PASSWORD (the sandbox's by default), and the conversions go into a
// database of their own that is dropped afterwards.
//
// This process never opens a workbook itself: a child's peak would include whatever its
// parent had resident when it was started, so the CSV file for LOAD DATA is written by a
// child too (quarrix-convert-bench --write-csv WORKBOOK CSV).

#include <fcntl.h>
#include <mysql.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/sql_text.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "mysql/session.h"

extern char** environ;

namespace {

constexpr const char* kDatabase = "quarrix_bench";
constexpr const char* kLoadDatabase = "quarrix_bench_load";

// What each kind of case is expected to stay within.
constexpr double kConvertBesideLoadPeakMb = 150;
constexpr double kConvertPeakMb = 200;
constexpr double kDumpPeakMb = 100;
constexpr double kLoadDataRatio = 0.85;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string environment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "quarrix-convert-bench: %s\n", message.c_str());
  std::exit(1);
}

mysql::Endpoint sandboxEndpoint() {
  mysql::Endpoint endpoint;
  endpoint.host = "127.0.0.1";
  endpoint.port = static_cast<unsigned>(std::stoul(environment("QUARRIX_TEST_PORT", "3306")));
  endpoint.user = environment("QUARRIX_TEST_USER", "quarrix");
  endpoint.password = environment("QUARRIX_TEST_PASSWORD", "quarrix-sandbox");
  return endpoint;
}

// Writes the data rows' trimmed texts of the first worksheet as CSV, every field in double
// quotes. Returns the number of rows written.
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
  out.flush();
  if (!out) fail("cannot write " + csv);
  return rows;
}

struct ChildRun {
  bool succeeded = false;
  double seconds = 0;
  double peakMb = 0;
};

// Runs `argv` as a child with `extraEnvironment` added, its input from /dev/null, its output
// into `outPath` and its errors into `errPath`, and waits for it.
ChildRun runChild(const std::vector<std::string>& argv,
                  const std::vector<std::string>& extraEnvironment, const std::string& outPath,
                  const std::string& errPath) {
  // Everything the child needs is made before fork: between fork and exec only calls that
  // are safe there.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An entry given here replaces the inherited one of the same name.
    const std::string_view inherited(*entry);
    const bool replaced = std::any_of(
        extraEnvironment.begin(), extraEnvironment.end(), [&](const std::string& given) {
          const std::size_t equals = given.find('=');
          return inherited.substr(0, equals + 1) == std::string_view(given).substr(0, equals + 1);
        });
    if (!replaced) env.push_back(*entry);
  }
  for (const std::string& entry : extraEnvironment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || err < 0) fail("cannot open the child's input or output files");

  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) fail("cannot start " + argv[0]);
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) fail("cannot wait for " + argv[0]);
  }
  ChildRun run;
  run.seconds = secondsSince(start);
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::close(in);
  ::close(out);
  ::close(err);
  return run;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Statements of the benchmark's own, through one session.
class Server {
 public:
  explicit Server(const mysql::Endpoint& endpoint) : m_endpoint(endpoint) {
    if (mysql::Status connected = m_session.connect(endpoint); !connected.isOk()) {
      fail(connected.toString() + " (is `./run db start` running?)");
    }
  }
  const mysql::Endpoint& endpoint() const { return m_endpoint; }

  void execute(const std::string& sql) {
    if (mysql::Status done = m_session.execute(sql); !done.isOk()) {
      fail(sql + ": " + done.toString());
    }
  }
  std::string value(const std::string& sql) {
    mysql::Rows rows;
    if (mysql::Status done = m_session.query(sql, rows); !done.isOk()) {
      fail(sql + ": " + done.toString());
    }
    if (rows.empty() || rows[0].empty() || !rows[0][0]) fail(sql + ": no value");
    return *rows[0][0];
  }
  std::uint64_t count(const std::string& database, const std::string& table) {
    return std::stoull(value("select count(*) from `" + database + "`.`" + table + "`"));
  }
  std::string checksum(const std::string& database, const std::string& table) {
    const std::string sql = "checksum table `" + database + "`.`" + table + "`";
    mysql::Rows rows;
    if (mysql::Status done = m_session.query(sql, rows); !done.isOk()) {
      fail(sql + ": " + done.toString());
    }
    if (rows.empty() || rows[0].size() < 2 || !rows[0][1]) fail(sql + ": no checksum");
    return *rows[0][1];
  }
  // The one table of the conversion's database.
  std::string convertedTable() {
    return value(std::string("select table_name from information_schema.tables where "
                             "table_schema = '") +
                 kDatabase + "' limit 1");
  }

  // LOAD DATA LOCAL INFILE needs the client's local-infile switch, which the program's own
  // sessions keep off; this connection is the benchmark's alone. The table is emptied
  // before the clock starts.
  double loadData(const std::string& csv, const std::string& table) {
    MYSQL* handle = mysql_init(nullptr);
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const unsigned char localInfile = 1;
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (mysql_real_connect(handle, m_endpoint.host.c_str(), m_endpoint.user.c_str(),
                           m_endpoint.password.c_str(), kLoadDatabase, m_endpoint.port, nullptr,
                           0) == nullptr) {
      fail(mysql_error(handle));
    }
    auto run = [&](const std::string& sql) {
      if (mysql_real_query(handle, sql.data(), sql.size()) != 0) fail(mysql_error(handle));
    };
    run("truncate table `" + table + "`");
    const auto start = Clock::now();
    run("start transaction");
    run("load data local infile '" + csv + "' into table `" + table +
        "` character set utf8mb4 fields terminated by ',' optionally enclosed by '\"' "
        "escaped by '' lines terminated by '\\n'");
    run("commit");
    const double seconds = secondsSince(start);
    mysql_close(handle);
    return seconds;
  }

 private:
  mysql::Endpoint m_endpoint;
  mysql::Session m_session;
};

enum class CaseKind { AgainstLoadData, Convert, Dump };

struct Case {
  CaseKind kind;
  std::string workbook;
  int rounds;
};

// The rounds of one measured thing.
struct Series {
  std::vector<double> seconds;
  std::vector<double> peaksMb;
  std::uint64_t rows = 0;

  double median() const {
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double peak() const { return *std::max_element(peaksMb.begin(), peaksMb.end()); }
  double rate(double s) const { return s > 0 ? static_cast<double>(rows) / s : 0; }
};

// A line of the final table.
struct TableLine {
  std::string what;
  std::optional<Series> series;  // none for a ratio line
  bool hasPeak = true;
  std::string ratioText;
  std::string target;
  std::optional<bool> met;
};

class Bench {
 public:
  // `nodes`: the other nodes of the server's cluster, each with a session that reads only
  // once it has applied what the cluster committed before.
  Bench(std::string cli, std::string self, Server& server, std::vector<Server*> nodes)
      : m_cli(std::move(cli)),
        m_self(std::move(self)),
        m_server(server),
        m_nodes(std::move(nodes)) {
    const auto temp = std::filesystem::temp_directory_path();
    const std::string stem = "quarrix-bench-" + std::to_string(::getpid());
    m_outPath = (temp / (stem + ".out")).string();
    m_errPath = (temp / (stem + ".err")).string();
    m_csvPath = (temp / (stem + ".csv")).string();
  }
  ~Bench() {
    std::error_code ignored;
    for (const std::string* path : {&m_outPath, &m_errPath, &m_csvPath}) {
      std::filesystem::remove(*path, ignored);
    }
  }

  void run(const Case& c) {
    switch (c.kind) {
      case CaseKind::AgainstLoadData:
        againstLoadData(c);
        break;
      case CaseKind::Convert:
        convertOnly(c);
        break;
      case CaseKind::Dump:
        dump(c);
        break;
    }
  }

  void printTable() const {
    std::printf(
        "\nTimes are wall-clock seconds of the whole client process (start to exit) for the\n"
        "conversion and the dump, of the statements for LOAD DATA; rows/s is of the median\n"
        "time and of the sheet's data rows; the peak is the client process's largest resident\n"
        "set (ru_maxrss) over its rounds. The ratio divides the conversion's rows/s by LOAD\n"
        "DATA's, of the median times (of the best times in brackets).\n\n");
    printRow(
        {"case", "rows", "rounds", "median s", "best s", "rows/s", "peak MB", "target", "met"});
    std::printf("|---|--:|--:|--:|--:|--:|--:|---|---|\n");
    for (const TableLine& line : m_lines) {
      const std::string met = !line.met ? "" : *line.met ? "yes" : "NO";
      if (!line.series) {
        printRow({line.what, "", "", "", "", line.ratioText, "", line.target, met});
        continue;
      }
      const Series& s = *line.series;
      printRow({line.what, s.rows > 0 ? grouped(static_cast<double>(s.rows)) : "",
                std::to_string(s.seconds.size()), fixed(s.median(), 2), fixed(s.best(), 2),
                s.rows > 0 ? grouped(s.rate(s.median())) : "",
                line.hasPeak ? fixed(s.peak(), 0) : "", line.target, met});
    }
    std::fflush(stdout);
  }

 private:
  // One `quarrix-cli convert` of the workbook into a fresh database; the rows are counted in
  // the table it made.
  void convertRound(const std::string& workbook, Series& series) {
    // The previous round's database goes before the clock starts.
    m_server.execute(std::string("drop database if exists `") + kDatabase + "`");
    const mysql::Endpoint& endpoint = m_server.endpoint();
    const ChildRun run =
        runChild({m_cli, "convert", workbook, "--user", endpoint.user, "--host", endpoint.host,
                  "--port", std::to_string(endpoint.port), "--database", kDatabase, "--overwrite"},
                 {"MYSQL_PWD=" + endpoint.password}, m_outPath, m_errPath);
    if (!run.succeeded) {
      fail("the conversion of " + workbook + " did not succeed:\n" + readFile(m_outPath) +
           readFile(m_errPath));
    }
    series.seconds.push_back(run.seconds);
    series.peaksMb.push_back(run.peakMb);
    series.rows = m_server.count(kDatabase, m_server.convertedTable());
    m_rowsOf[workbook] = series.rows;
    sameOnEveryNode(kDatabase, m_server.convertedTable());
    // The run's own time, as its summary gives it: the rest of the process's time is its
    // start, the login and the listing of the worksheets.
    const std::string summary = readFile(m_outPath);
    const std::size_t time = summary.find("\nTime: ");
    const double runSeconds = time == std::string::npos ? 0 : std::atof(summary.c_str() + time + 7);
    std::printf("  convert %s: %.2f s (the run itself %.2f s), %llu rows, peak %.0f MB\n",
                fileName(workbook).c_str(), run.seconds, runSeconds,
                static_cast<unsigned long long>(series.rows), run.peakMb);
    std::fflush(stdout);
  }

  void againstLoadData(const Case& c) {
    std::printf("%s: conversion beside LOAD DATA, %d rounds\n", c.workbook.c_str(), c.rounds);
    const ChildRun written =
        runChild({m_self, "--write-csv", c.workbook, m_csvPath}, {}, m_outPath, m_errPath);
    if (!written.succeeded) fail("cannot write the CSV file:\n" + readFile(m_errPath));

    Series conversion, load;
    for (int round = 0; round < c.rounds; ++round) {
      convertRound(c.workbook, conversion);
      if (round == 0) {
        // An identical table beside the conversion's database, which each round replaces.
        m_server.execute(std::string("drop database if exists `") + kLoadDatabase + "`");
        m_server.execute(std::string("create database `") + kLoadDatabase + "`");
        m_server.execute(std::string("create table `") + kLoadDatabase + "`.`load_copy` like `" +
                         kDatabase + "`.`" + m_server.convertedTable() + "`");
      }
      load.seconds.push_back(m_server.loadData(m_csvPath, "load_copy"));
      load.peaksMb.push_back(0);
      load.rows = m_server.count(kLoadDatabase, "load_copy");
      std::printf("  LOAD DATA: %.2f s, %llu rows\n", load.seconds.back(),
                  static_cast<unsigned long long>(load.rows));
      std::fflush(stdout);
      sameOnEveryNode(kLoadDatabase, "load_copy");
    }
    m_server.execute(std::string("drop database `") + kLoadDatabase + "`");
    m_server.execute(std::string("drop database `") + kDatabase + "`");
    std::error_code ignored;
    std::filesystem::remove(m_csvPath, ignored);
    if (load.rows != conversion.rows) {
      std::printf("  note: LOAD DATA loaded %llu rows, the conversion wrote %llu\n",
                  static_cast<unsigned long long>(load.rows),
                  static_cast<unsigned long long>(conversion.rows));
    }

    const std::string name = fileName(c.workbook);
    m_lines.push_back({"convert " + name, conversion, true, "",
                       peakTarget(kConvertBesideLoadPeakMb),
                       conversion.peak() < kConvertBesideLoadPeakMb});
    m_lines.push_back({"  LOAD DATA LOCAL INFILE, same texts", load, false, "", "", std::nullopt});
    const double medianRatio = conversion.rate(conversion.median()) / load.rate(load.median());
    const double bestRatio = conversion.rate(conversion.best()) / load.rate(load.best());
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%.2f (%.2f)", medianRatio, bestRatio);
    char target[32];
    std::snprintf(target, sizeof target, "ratio >= %.2f", kLoadDataRatio);
    if (m_nodes.empty()) {
      m_lines.push_back({"  ratio convert / LOAD DATA", std::nullopt, false, ratio, target,
                         medianRatio >= kLoadDataRatio});
    } else {
      m_lines.push_back(
          {"  ratio convert / LOAD DATA", std::nullopt, false, ratio, "", std::nullopt});
      m_lines.push_back({"  CHECKSUM TABLE on " + std::to_string(m_nodes.size() + 1) + " nodes",
                         std::nullopt, false, "", "identical", m_nodesDiffered == 0});
    }
  }

  // Compares the table's checksum on every other node with this server's.
  void sameOnEveryNode(const std::string& database, const std::string& table) {
    if (m_nodes.empty()) return;
    const std::string here = m_server.checksum(database, table);
    std::string line = "  CHECKSUM TABLE " + table + ": " + here;
    bool same = true;
    for (Server* node : m_nodes) {
      const std::string there = node->checksum(database, table);
      line += ", " + there + " on port " + std::to_string(node->endpoint().port);
      same = same && there == here;
    }
    if (!same) ++m_nodesDiffered;
    std::printf("%s%s\n", line.c_str(), same ? "" : " (DIFFERENT)");
    std::fflush(stdout);
  }

  void convertOnly(const Case& c) {
    std::printf("%s: conversion, %d rounds\n", c.workbook.c_str(), c.rounds);
    Series conversion;
    for (int round = 0; round < c.rounds; ++round) convertRound(c.workbook, conversion);
    m_server.execute(std::string("drop database `") + kDatabase + "`");
    m_lines.push_back({"convert " + fileName(c.workbook), conversion, true, "",
                       peakTarget(kConvertPeakMb), conversion.peak() < kConvertPeakMb});
  }

  void dump(const Case& c) {
    std::printf("%s: dump, %d rounds\n", c.workbook.c_str(), c.rounds);
    Series series;
    for (int round = 0; round < c.rounds; ++round) {
      const ChildRun run = runChild({m_cli, "dump", c.workbook}, {}, "/dev/null", m_errPath);
      if (!run.succeeded) fail("the dump of " + c.workbook + " failed:\n" + readFile(m_errPath));
      series.seconds.push_back(run.seconds);
      series.peaksMb.push_back(run.peakMb);
      std::printf("  dump: %.2f s, peak %.0f MB\n", run.seconds, run.peakMb);
      std::fflush(stdout);
    }
    // The dump prints cells, not rows: its rate is of the rows a conversion of the same
    // workbook found, when there was one.
    if (const auto found = m_rowsOf.find(c.workbook); found != m_rowsOf.end()) {
      series.rows = found->second;
    }
    m_lines.push_back({"dump " + fileName(c.workbook) + " > /dev/null", series, true, "",
                       peakTarget(kDumpPeakMb), series.peak() < kDumpPeakMb});
  }

  static std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
  }

  // A whole number with thousands separators: 1,048,575.
  static std::string grouped(double value) {
    std::string digits = std::to_string(std::llround(value));
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
  }

  // One line of a Markdown table, its columns padded for reading as plain text too.
  static void printRow(const std::vector<std::string>& cells) {
    static constexpr int kWidths[] = {-40, 9, 6, 8, 6, 11, 7, -13, -3};
    std::string line = "|";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      char cell[128];
      std::snprintf(cell, sizeof cell, " %*s |", kWidths[i], cells[i].c_str());
      line += cell;
    }
    std::puts(line.c_str());
  }

  static std::string peakTarget(double mb) {
    return "peak < " + std::to_string(static_cast<int>(mb)) + " MB";
  }

  std::string m_cli;
  std::string m_self;
  Server& m_server;
  std::vector<Server*> m_nodes;
  int m_nodesDiffered = 0;
  std::string m_outPath, m_errPath, m_csvPath;
  std::vector<TableLine> m_lines;
  std::map<std::string, std::uint64_t> m_rowsOf;
};

int usage() {
  std::fprintf(stderr,
               "usage: quarrix-convert-bench CLI [--rounds N] [--node PORT]... "
               "(--against-load-data WORKBOOK | "
               "--convert WORKBOOK | --dump WORKBOOK)...\n"
               "       quarrix-convert-bench --write-csv WORKBOOK CSV\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--write-csv") {
    if (args.size() != 3) return usage();
    try {
      std::printf("%zu\n", writeCsv(args[1], args[2]));
    } catch (const excel::AutomationError& error) {
      fail(error.description());
    }
    return 0;
  }
  if (args.size() < 2) return usage();

  std::vector<Case> cases;
  std::vector<unsigned> nodePorts;
  int rounds = 3;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return usage();
    const std::string& option = args[i];
    const std::string& value = args[++i];
    if (option == "--rounds") {
      rounds = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--node") {
      nodePorts.push_back(static_cast<unsigned>(std::atoi(value.c_str())));
    } else if (option == "--against-load-data") {
      cases.push_back({CaseKind::AgainstLoadData, value, rounds});
    } else if (option == "--convert") {
      cases.push_back({CaseKind::Convert, value, rounds});
    } else if (option == "--dump") {
      cases.push_back({CaseKind::Dump, value, rounds});
    } else {
      return usage();
    }
  }

  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) fail("cannot find this program's own path");
  Server server(sandboxEndpoint());
  std::printf("Server %s on %s:%u\n", server.value("select version()").c_str(),
              server.endpoint().host.c_str(), server.endpoint().port);
  std::vector<std::unique_ptr<Server>> nodes;
  std::vector<Server*> others;
  for (const unsigned port : nodePorts) {
    mysql::Endpoint endpoint = server.endpoint();
    endpoint.port = port;
    nodes.push_back(std::make_unique<Server>(endpoint));
    nodes.back()->execute("set session wsrep_sync_wait = 1");
    others.push_back(nodes.back().get());
  }
  Bench bench(std::filesystem::absolute(args[0]).string(), self, server, others);
  for (const Case& c : cases) bench.run(c);
  bench.printTable();
  return 0;
}
