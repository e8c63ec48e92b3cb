// quarrix-bench: reads every cell's displayed text of a workbook's first worksheet and
// prints how long that took and how much memory it needed.
//
//   quarrix-bench WORKBOOK
//
// One workbook per process, so that the peak memory is that workbook's alone.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "excel/application.h"
#include "excel/automation_error.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double peakMegabytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrix-bench WORKBOOK\n");
    return 2;
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    excel::Application application;
    excel::Workbook workbook = application.Workbooks().Open(argv[1]);
    excel::Worksheet sheet = workbook.Sheets().Item(1).Worksheet();
    const excel::Range used = sheet.UsedRange();  // reads the sheet's cells
    const double loaded = secondsSince(start);

    std::size_t cells = 0;
    std::size_t bytes = 0;
    used.ForEachText([&](std::uint32_t, std::uint32_t, std::string_view text) {
      ++cells;
      bytes += text.size();
    });
    const double total = secondsSince(start);
    workbook.Close();
    std::printf(
        "%s: %u rows x %u columns, %zu cells with text (%zu bytes)\n"
        "  open and read %.2f s, render %.2f s, total %.2f s, %.0f cells/s, peak memory %.0f MB\n",
        argv[1], used.RowCount(), used.ColumnCount(), cells, bytes, loaded, total - loaded, total,
        static_cast<double>(cells) / total, peakMegabytes());
  } catch (const excel::AutomationError& error) {
    std::fprintf(stderr, "quarrix-bench: %s\n", error.description().c_str());
    return 1;
  }
  return 0;
}
