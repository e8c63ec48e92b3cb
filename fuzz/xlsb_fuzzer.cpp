// Opens arbitrary bytes as a ZIP package through openPackage (so the .xlsb reader, and the
// .xlsx one when the bytes call for it) and loads every sheet. The readers may refuse the
// bytes with an AutomationError, but must never crash, hang or allocate without bound, and
// every cell they return must obey the store's invariants (numbers finite, error codes
// known).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/workbook_source.h"

namespace {

void loadEverySheet(excel::WorkbookSource& workbook) {
  const excel::WorkbookInfo& info = workbook.info();
  if (info.styleFormats.empty() || info.sheets.empty()) __builtin_trap();
  for (std::size_t i = 0; i < info.sheets.size(); ++i) {
    try {
      const auto cells = workbook.loadSheet(i);
      std::size_t textBytes = 0;
      cells->forEach(
          1, 1, excel::kMaxRows, excel::kMaxColumns,
          [&](std::uint32_t row, const excel::Cell& cell) {
            if (row < 1 || row > excel::kMaxRows || cell.column() < 1 ||
                cell.column() > excel::kMaxColumns || cell.style() >= info.styleFormats.size()) {
              __builtin_trap();
            }
            if (cell.kind() == excel::CellKind::String) {
              textBytes += cells->string(cell).size();
            }
            if (cell.kind() == excel::CellKind::Number && !std::isfinite(cell.number())) {
              __builtin_trap();
            }
            if (cell.kind() == excel::CellKind::Error && !excel::errorText(cell.errorCode())) {
              __builtin_trap();
            }
          });
      (void)textBytes;
    } catch (const excel::AutomationError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  try {
    const auto workbook = excel::openPackage(file);
    loadEverySheet(*workbook);
  } catch (const excel::AutomationError&) {
  }
  return 0;
}
