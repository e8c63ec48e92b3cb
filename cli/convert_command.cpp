#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/console_observer.h"
#include "cli/secret_file.h"
#include "cli/terminal.h"
#include "convert/conversion.h"
#include "convert/destination.h"
#include "excel/application.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "mysql/session.h"
#include "mysql/sql_quote.h"

namespace cli {
namespace {

// What `convert --help` prints after the synopsis.
constexpr const char* kConvertHelp =
    "Puts the worksheets of WORKBOOK into a new database on a MySQL or MariaDB server, one\n"
    "table per worksheet, or writes the statements that would (--sql).\n"
    "\n"
    "Options:\n"
    "  --user NAME        the login name on the server (needed unless an option file\n"
    "                     gives one)\n"
    "  --database NAME    the database to create (default: the workbook's base name)\n"
    "  --sheet NAME|INDEX convert this worksheet, by its name or its INDEX as\n"
    "                     `quarrix-cli sheets` numbers it; repeatable (default: every one)\n"
    "  --host HOST        the server's host, reached over TCP (default: localhost)\n"
    "  --port N           the server's port (default: an option file's, else 3306 to 3309,\n"
    "                     tried in turn)\n"
    "  --overwrite        replace an existing database of that name without asking\n"
    "  --sql              write the statements to stdout instead; no server needed\n"
    "  --password-file FILE\n"
    "                     the password is the first line of FILE\n"
    "  --workbook-password-file FILE\n"
    "                     open a workbook protected with a password of its own with the\n"
    "                     first line of FILE\n"
    "  --header-row N     the column names come from row N (default: 1); the rows above\n"
    "                     it are left out\n"
    "  --summary text|json\n"
    "                     the summary on stdout as text (default) or as one JSON object\n"
    "  --defaults-file FILE\n"
    "                     read the [client] and [quarrix-cli] groups of FILE alone\n"
    "  --no-defaults      read no option file\n"
    "  --ssl              encrypt the connection with TLS, or fail\n"
    "  --ssl-ca FILE      check the server's certificate against these authorities (PEM)\n"
    "  --ssl-cert FILE    the client's certificate (PEM)\n"
    "  --ssl-key FILE     the client certificate's private key (PEM)\n"
    "  --ssl-verify-server-cert\n"
    "                     the server's certificate must also name the host\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "Host, port, user, password and the ssl settings are also read from the [client] and\n"
    "[quarrix-cli] groups of /etc/mysql/my.cnf (and what it includes) and ~/.my.cnf; the\n"
    "command line wins. The password comes from MYSQL_PWD, from --password-file, from an\n"
    "option file, or from a prompt on the terminal.\n"
    "Exit status: 0 everything converted; 1 a worksheet skipped for a failure, or rows\n"
    "refused; 2 a usage error; 3 no connection, or the workbook cannot be opened.\n";

// The ports tried in turn when --port is not given.
constexpr unsigned kFirstPort = 3306;
constexpr unsigned kLastPort = 3309;

// The option-file group read besides [client].
constexpr const char* kOptionGroup = "quarrix-cli";

struct Options {
  std::string workbook;
  std::optional<std::string> user;
  std::optional<std::string> database;
  std::vector<std::string> sheets;
  std::optional<std::string> host;
  std::optional<unsigned> port;
  mysql::TlsSettings tls;
  std::optional<std::string> defaultsFile;
  bool noDefaults = false;
  std::optional<std::string> passwordFile;
  std::optional<std::string> workbookPasswordFile;
  std::uint32_t headerRow = 1;
  // --summary json: the summary as one JSON object on stdout.
  bool jsonSummary = false;
  bool overwrite = false;
  bool sql = false;
  bool help = false;
};

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// A decimal number from 1 to 65535 (a port, or a sheet's position), digits only.
std::optional<unsigned> parseNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const unsigned number = static_cast<unsigned>(std::stoul(text));
  if (number < 1 || number > 65535) return std::nullopt;
  return number;
}

// A worksheet row number, 1 to 1048576, digits only.
std::optional<std::uint32_t> parseRowNumber(const std::string& text) {
  if (text.empty() || text.size() > 7 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const unsigned long row = std::stoul(text);
  if (row < 1 || row > excel::kMaxRows) return std::nullopt;
  return static_cast<std::uint32_t>(row);
}

// Fills `options` from the arguments; on a usage error returns its description.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, Options& options) {
  bool positionalOnly = false;
  bool workbookGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      if (workbookGiven) return "unexpected argument '" + arg + "'";
      options.workbook = arg;
      workbookGiven = true;
      continue;
    }
    if (arg == "--") {
      positionalOnly = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--overwrite" || arg == "--sql") {
      (arg == "--sql" ? options.sql : options.overwrite) = true;
      continue;
    }
    if (arg == "--ssl" || arg == "--ssl-verify-server-cert" || arg == "--no-defaults") {
      (arg == "--ssl"           ? options.tls.enabled
       : arg == "--no-defaults" ? options.noDefaults
                                : options.tls.verifyServerCert) = true;
      continue;
    }
    // Options with a value: "--user NAME" or "--user=NAME".
    std::optional<std::string> value;
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    static const char* const kValued[] = {"--user",
                                          "--database",
                                          "--sheet",
                                          "--host",
                                          "--port",
                                          "--password-file",
                                          "--workbook-password-file",
                                          "--header-row",
                                          "--summary",
                                          "--defaults-file",
                                          "--ssl-ca",
                                          "--ssl-cert",
                                          "--ssl-key"};
    if (std::find_if(std::begin(kValued), std::end(kValued),
                     [&](const char* name) { return arg == name; }) == std::end(kValued)) {
      return "unknown option '" + args[i] + "'";
    }
    if (!value) {
      if (i + 1 >= args.size()) return "option '" + arg + "' needs a value";
      value = args[++i];
    }
    if (arg == "--user") {
      if (value->empty()) return "option '--user' needs a name";
      options.user = *value;
    } else if (arg == "--database") {
      options.database = *value;
    } else if (arg == "--sheet") {
      options.sheets.push_back(*value);
    } else if (arg == "--host") {
      if (value->empty()) return "option '--host' needs a host name";
      options.host = *value;
    } else if (arg == "--port") {
      options.port = parseNumber(*value);
      if (!options.port) return "--port must be a number from 1 to 65535, not '" + *value + "'";
    } else if (arg == "--password-file") {
      options.passwordFile = *value;
    } else if (arg == "--summary") {
      if (*value != "text" && *value != "json") {
        return "--summary must be text or json, not '" + *value + "'";
      }
      options.jsonSummary = *value == "json";
    } else if (arg == "--header-row") {
      const auto row = parseRowNumber(*value);
      if (!row) {
        return "--header-row must be a row number from 1 to 1048576, not '" + *value + "'";
      }
      options.headerRow = *row;
    } else if (arg == "--defaults-file") {
      if (value->empty()) return "option '--defaults-file' needs a file";
      options.defaultsFile = *value;
    } else if (arg == "--ssl-ca" || arg == "--ssl-cert" || arg == "--ssl-key") {
      if (value->empty()) return "option '" + arg + "' needs a file";
      (arg == "--ssl-ca"     ? options.tls.ca
       : arg == "--ssl-cert" ? options.tls.cert
                             : options.tls.key) = *value;
    } else {
      options.workbookPasswordFile = *value;
    }
  }
  if (options.help) return std::nullopt;
  if (!workbookGiven) return std::string("no WORKBOOK given");
  if (options.jsonSummary && options.sql) {
    return std::string("--summary json needs stdout, which --sql gives the statements");
  }
  if (options.noDefaults && options.defaultsFile) {
    return std::string("--no-defaults and --defaults-file exclude each other");
  }
  return std::nullopt;
}

// Fills what the command line left out from the option files (read by the client library,
// as any client of the server reads them). Returns the usage error.
std::optional<std::string> applyOptionFiles(Options& options,
                                            std::optional<std::string>& filePassword) {
  if (!options.noDefaults) {
    if (options.defaultsFile) {
      // The library passes over a file it cannot open: a file named on purpose must exist.
      std::FILE* file = std::fopen(options.defaultsFile->c_str(), "r");
      if (file == nullptr) return "cannot read the option file '" + *options.defaultsFile + "'";
      std::fclose(file);
    }
    const mysql::ClientDefaults defaults =
        mysql::readClientDefaults(options.defaultsFile.value_or(""), kOptionGroup);
    if (!options.host && defaults.host && !defaults.host->empty()) options.host = defaults.host;
    if (!options.port) options.port = defaults.port;
    if (!options.user && defaults.user && !defaults.user->empty()) options.user = defaults.user;
    filePassword = defaults.password;
    mysql::TlsSettings& tls = options.tls;
    tls.enabled = tls.enabled || defaults.tls.enabled;
    tls.verifyServerCert = tls.verifyServerCert || defaults.tls.verifyServerCert;
    if (tls.ca.empty()) tls.ca = defaults.tls.ca;
    if (tls.cert.empty()) tls.cert = defaults.tls.cert;
    if (tls.key.empty()) tls.key = defaults.tls.key;
  }
  if (!options.host) options.host = "localhost";
  if (!options.user) return std::string("no --user given, and no user in an option file");
  return std::nullopt;
}

// The workbook's file name before its last dot, white space trimmed: my.data.xlsx gives
// my.data.
std::string defaultDatabaseName(const std::string& workbookPath) {
  std::string_view name = workbookPath;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    name = name.substr(0, dot);
  }
  return trimmed(name);
}

// Every worksheet of the workbook, in workbook order, with its position among all sheets.
// Throws excel::AutomationError when the workbook cannot be read.
std::vector<convert::WorksheetChoice> listWorksheets(const std::string& path,
                                                     const excel::OpenOptions& openOptions) {
  excel::Application application;
  excel::Workbook workbook = application.Workbooks().Open(path, openOptions);
  const excel::Sheets sheets = workbook.Sheets();
  std::vector<convert::WorksheetChoice> worksheets;
  for (int i = 1; i <= sheets.Count(); ++i) {
    const excel::Sheet sheet = sheets.Item(i);
    if (sheet.Kind() == excel::SheetKind::Worksheet) worksheets.push_back({i, sheet.Name(), true});
  }
  // The run opens the workbook itself.
  workbook.Close(false);
  return worksheets;
}

// Ticks the worksheets named by --sheet (all of them when none is named): a worksheet of
// that exact name, else the worksheet at that sheet position. Returns the usage error.
std::optional<std::string> tickChosen(std::vector<convert::WorksheetChoice>& worksheets,
                                      const std::vector<std::string>& chosen) {
  if (chosen.empty()) return std::nullopt;
  std::vector<bool> ticked(worksheets.size(), false);
  for (const std::string& choice : chosen) {
    auto found = std::find_if(worksheets.begin(), worksheets.end(),
                              [&](const auto& w) { return w.name == choice; });
    if (found == worksheets.end()) {
      if (const std::optional<unsigned> position = parseNumber(choice)) {
        found = std::find_if(worksheets.begin(), worksheets.end(), [&](const auto& w) {
          return static_cast<unsigned>(w.sheetNumber) == *position;
        });
      }
    }
    if (found == worksheets.end()) return "no worksheet named '" + choice + "'";
    ticked[static_cast<std::size_t>(found - worksheets.begin())] = true;
  }
  for (std::size_t i = 0; i < worksheets.size(); ++i) worksheets[i].ticked = ticked[i];
  return std::nullopt;
}

// The password from MYSQL_PWD, the password file, an option file or the terminal. Returns
// the error, for which the caller exits with the usage code.
std::optional<std::string> obtainPassword(const Options& options,
                                          const std::optional<std::string>& filePassword,
                                          std::string& password) {
  if (const char* fromEnvironment = std::getenv("MYSQL_PWD")) {
    password = fromEnvironment;
    return std::nullopt;
  }
  if (options.passwordFile) {
    return readSecretFile(*options.passwordFile, "password file", password);
  }
  if (filePassword) {
    password = *filePassword;
    return std::nullopt;
  }
  if (canAskOnTerminal()) {
    if (std::optional<std::string> typed =
            askOnTerminal("Password for " + *options.user + ": ", false)) {
      password = std::move(*typed);
      return std::nullopt;
    }
    return std::string("no password was typed");
  }
  return std::string(
      "no password: set MYSQL_PWD, give --password-file FILE, put it in an option file, or "
      "run on a terminal to be asked for it");
}

// Connects on the port of --port or an option file, or on each of the usual ports in turn.
bool connectSession(mysql::Session& session, const Options& options, const std::string& password) {
  const unsigned first = options.port ? *options.port : kFirstPort;
  const unsigned last = options.port ? *options.port : kLastPort;
  std::optional<mysql::Status> lastFailure;
  std::optional<mysql::Status> serverRefusal;
  for (unsigned port = first; port <= last; ++port) {
    const mysql::Endpoint endpoint{*options.host, port, *options.user, password};
    const mysql::Status status = session.connect(endpoint, options.tls);
    if (status.isOk()) return true;
    lastFailure = status;
    // A server that answered and refused (a wrong password, say) explains more than the
    // empty ports tried after it; the client library's own errors are numbered from 2000.
    if (!serverRefusal && status.code() < 2000) serverRefusal = status;
  }
  const mysql::Status& reason = serverRefusal ? *serverRefusal : *lastFailure;
  const std::string ports = first == last
                                ? "port " + std::to_string(first)
                                : "ports " + std::to_string(first) + " to " + std::to_string(last);
  printError("cannot connect to " + *options.host + " on " + ports + ": " + reason.message());
  return false;
}

std::atomic<convert::ConversionRun*> g_interruptibleRun{nullptr};
volatile std::sig_atomic_t g_interrupts = 0;

void onInterrupt(int) {
  if (g_interrupts != 0) {
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  g_interrupts = 1;
  static constexpr char kNote[] =
      "\nquarrix-cli: stopping after the row in progress (Ctrl-C again ends at once)\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  if (convert::ConversionRun* run = g_interruptibleRun.load()) run->requestStop();
}

// Ctrl-C during a run stops it cleanly: the worksheet in progress is rolled back and the
// summary still says what was written. A second Ctrl-C ends the process at once.
class InterruptScope {
 public:
  explicit InterruptScope(convert::ConversionRun& run) {
    g_interrupts = 0;
    g_interruptibleRun.store(&run);
    struct sigaction interrupt = {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    // Statements to the server go on after the handler, as if nothing happened.
    interrupt.sa_flags = SA_RESTART;
    // A process started with Ctrl-C ignored (in the background of a script) keeps it so.
    if (sigaction(SIGINT, nullptr, &m_previous) == 0 && m_previous.sa_handler != SIG_IGN) {
      m_installed = sigaction(SIGINT, &interrupt, nullptr) == 0;
    }
  }
  ~InterruptScope() {
    if (m_installed) sigaction(SIGINT, &m_previous, nullptr);
    g_interruptibleRun.store(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction m_previous = {};
  bool m_installed = false;
};

convert::ConversionSummary runConversion(convert::Destination& destination,
                                         ConsoleObserver& observer,
                                         const convert::ConversionRequest& request) {
  convert::ConversionRun run(destination, observer);
  InterruptScope interrupts(run);
  return run.run(request);
}

int exitCodeFor(const convert::ConversionSummary& summary, const ConsoleObserver& observer) {
  if (summary.fullySucceeded()) return kExitOk;
  // A run that ended with the database ready but before any worksheet was handled could
  // not open the workbook (gone, or in use since it was listed).
  const bool endedBeforeWorksheets =
      (summary.end == convert::RunEnd::Recovered || summary.end == convert::RunEnd::Ended) &&
      summary.converted.empty() && summary.skipped.empty();
  if (endedBeforeWorksheets && observer.databaseWasReady()) return kExitUnavailable;
  return kExitFailure;
}

int usageError(const std::string& message, bool showUsage = true) {
  if (!showUsage) {
    printError(message);
    return kExitUsage;
  }
  return cli::usageError(message, kConvertSynopsis, "convert");
}

// --sql: the statements on stdout, so that stdout stays a script; everything else on stderr.
int convertToScript(const Options& options, const convert::ConversionRequest& request) {
  // The values are quoted for the settings of mysql::Session; a client running the script
  // must have them too, or a backslash in a cell would start an escape (and a cell ending
  // in one would swallow its closing quote) and four-byte characters would be refused.
  std::cout << "SET NAMES utf8mb4;\n"
               "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
               "'NO_BACKSLASH_ESCAPES', 'STRICT_ALL_TABLES');\n";
  if (options.overwrite) {
    std::cout << "DROP DATABASE IF EXISTS " << mysql::quoteIdentifier(request.databaseName)
              << ";\n";
  }
  convert::ScriptDestination destination(std::cout);
  ConsoleObserver observer(options.overwrite, false, stderr, true);
  const convert::ConversionSummary summary = runConversion(destination, observer, request);
  if (!std::cout.flush()) {
    printError("the statements could not all be written to standard output");
    return kExitFailure;
  }
  return exitCodeFor(summary, observer);
}

// The connection for the summary: whether it is encrypted, and how.
ConnectionInfo connectionInfo(const mysql::Session& session) {
  return {true, session.tlsVersion(), session.tlsCipher()};
}

}  // namespace

int runConvert(const std::vector<std::string>& args) {
  Options options;
  if (const std::optional<std::string> error = parseOptions(args, options)) {
    return usageError(*error);
  }
  if (options.help) {
    std::printf("usage: %s\n%s", kConvertSynopsis, kConvertHelp);
    return kExitOk;
  }
  std::optional<std::string> filePassword;
  if (const std::optional<std::string> error = applyOptionFiles(options, filePassword)) {
    return usageError(*error);
  }

  convert::ConversionRequest request;
  request.workbookPath = options.workbook;
  request.headerRow = options.headerRow;
  if (options.database) {
    // Leading blanks are dropped as the wizard drops them; the rest is sent as given.
    request.databaseName = *options.database;
    request.databaseName.erase(0, request.databaseName.find_first_not_of(" \t\n\v\f\r"));
    if (request.databaseName.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
      return usageError("--database needs a name");
    }
  } else {
    request.databaseName = defaultDatabaseName(options.workbook);
    if (request.databaseName.empty()) {
      return usageError("no database name can be made from '" + options.workbook +
                        "'; give --database NAME");
    }
  }

  if (const auto error =
          readWorkbookPassword(options.workbookPasswordFile, request.workbookOptions)) {
    printError(*error);
    return kExitUsage;
  }
  try {
    request.items = listWorksheets(options.workbook, request.workbookOptions);
  } catch (const excel::AutomationError& error) {
    printError(error.description());
    return kExitUnavailable;
  }
  if (const std::optional<std::string> error = tickChosen(request.items, options.sheets)) {
    return usageError(*error, false);
  }
  if (request.items.empty()) {
    printError("the workbook has no worksheet to convert");
    return kExitFailure;
  }

  if (options.sql) return convertToScript(options, request);

  std::string password;
  if (const std::optional<std::string> error = obtainPassword(options, filePassword, password)) {
    printError(*error);
    return kExitUsage;
  }
  mysql::Session session;
  if (!connectSession(session, options, password)) return kExitUnavailable;
  convert::SessionDestination destination(session);
  ConsoleObserver observer(options.overwrite, canAskOnTerminal(), stdout);
  observer.setConnection(connectionInfo(session));
  if (options.jsonSummary) observer.setJsonSummary(options.headerRow);
  return exitCodeFor(runConversion(destination, observer, request), observer);
}

}  // namespace cli
