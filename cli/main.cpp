// quarrix-cli: the conversion engine without a window, for scripts and terminals.

#include <cstring>
#include <iostream>

#include "quarrix_version.h"

namespace {

constexpr int kExitUsage = 2;

void printUsage(std::ostream& out) { out << "usage: quarrix-cli --version\n"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "quarrix-cli " << kQuarrixVersion << '\n';
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    printUsage(std::cout);
    return 0;
  }
  printUsage(std::cerr);
  return kExitUsage;
}
