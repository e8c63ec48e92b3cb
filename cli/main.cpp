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

}  // namespace cli

namespace {

constexpr const char* kUsage =
    "usage: quarrix-cli sheets WORKBOOK [--workbook-password-file FILE]\n"
    "       quarrix-cli dump WORKBOOK [--sheet NAME|INDEX] [--workbook-password-file FILE]\n"
    "       quarrix-cli convert WORKBOOK --user NAME [--database NAME] [--sheet NAME]...\n"
    "               [--host HOST] [--port N] [--overwrite] [--sql] [--password-file FILE]\n"
    "               [--workbook-password-file FILE]\n"
    "       quarrix-cli --version\n";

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
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return cli::kExitOk;
  }
  std::cerr << kUsage;
  return cli::kExitUsage;
}
