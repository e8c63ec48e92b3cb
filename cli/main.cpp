// quarrix-cli: the conversion engine without a window, for scripts and terminals.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "quarrix_version.h"

namespace cli {

void printError(const std::string& message) {
  std::fprintf(stderr, "quarrix-cli: %s\n", message.c_str());
}

int usageError(const std::string& message, const char* synopsis, const char* command) {
  printError(message);
  std::fprintf(stderr, "usage: %s\n(`quarrix-cli %s --help` lists the options)\n", synopsis,
               command);
  return kExitUsage;
}

bool takeOption(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& value) {
  const std::string_view arg = args[i];
  value.reset();
  if (arg == name) {
    if (i + 1 < args.size()) value = args[++i];
    return true;
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    value = std::string(arg.substr(name.size() + 1));
    return true;
  }
  return false;
}

}  // namespace cli

namespace {

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: %s\n"
               "       %s\n"
               "       %s\n"
               "       quarrix-cli COMMAND --help\n"
               "       quarrix-cli --version\n"
               "       quarrix-cli --help\n",
               cli::kSheetsSynopsis, cli::kDumpSynopsis, cli::kConvertSynopsis);
}

constexpr const char* kHelp =
    "\n"
    "Commands:\n"
    "  sheets   list the sheets of a workbook: index, kind, name\n"
    "  dump     print the displayed text of every cell of one sheet\n"
    "  convert  put the worksheets into a new MySQL or MariaDB database, one table each\n"
    "\n"
    "Options:\n"
    "  --version   print the version and exit\n"
    "  -h, --help  print this help and exit\n"
    "\n"
    "`quarrix-cli COMMAND --help` lists a command's options; `man quarrix-cli` tells more.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command == "sheets") return cli::runSheets(args);
  if (command == "dump") return cli::runDump(args);
  if (command == "convert") return cli::runConvert(args);
  if (command == "--version" && args.empty()) {
    std::cout << "quarrix-cli " << kQuarrixVersion << '\n';
    return cli::kExitOk;
  }
  if ((command == "--help" || command == "-h") && args.empty()) {
    printUsage(stdout);
    std::fputs(kHelp, stdout);
    return cli::kExitOk;
  }
  printUsage(stderr);
  return cli::kExitUsage;
}
