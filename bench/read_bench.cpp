// quarrix-bench: reads every cell's displayed text of a workbook's first worksheet and
// prints how long that took and how much memory it needed.
//
//   quarrix-bench WORKBOOK [--stream]
//
// --stream reads the rows through Worksheet::StreamRows instead of storing the cells.
//
// One workbook per process, so that the peak memory is that workbook's alone.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <span>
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

// Counts what a stream delivers.
class Counter : public excel::RowReceiver {
 public:
  bool row(std::uint32_t, std::span<const excel::StreamedCell> row, const excel::StreamedShape&,
           const excel::StreamProgress&) override {
    for (const excel::StreamedCell& cell : row) {
      ++cells;
      bytes += cell.text.size();
    }
    return true;
  }
  std::size_t cells = 0;
  std::size_t bytes = 0;
};

int stream(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  excel::Application application;
  excel::Workbook workbook = application.Workbooks().Open(path);
  Counter counter;
  const excel::StreamResult result = workbook.Sheets().Item(1).Worksheet().StreamRows(counter);
  const double total = secondsSince(start);
  workbook.Close();
  const excel::StreamedShape& shape = result.shape;
  std::printf(
      "%s: %u rows x %u columns, %zu cells with text (%zu bytes)%s\n"
      "  open and stream %.2f s, %.0f cells/s, peak memory %.0f MB\n",
      path, shape.cellCount == 0 ? 1 : shape.lastRow - shape.firstRow + 1,
      shape.cellCount == 0 ? 1 : shape.lastColumn - shape.firstColumn + 1, counter.cells,
      counter.bytes, result.end == excel::StreamEnd::Complete ? "" : ", not complete", total,
      static_cast<double>(counter.cells) / total, peakMegabytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool streamed = argc == 3 && std::string(argv[2]) == "--stream";
  if (argc != 2 && !streamed) {
    std::fprintf(stderr, "usage: quarrix-bench WORKBOOK [--stream]\n");
    return 2;
  }
  try {
    if (streamed) return stream(argv[1]);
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
