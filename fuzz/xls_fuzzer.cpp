// Opens arbitrary bytes as an .xls workbook and loads every sheet. The reader may refuse the
// bytes with an AutomationError, but must never crash, hang or allocate without bound, and
// every cell it returns must obey the store's invariants.
//
// Inputs that are not compound files are wrapped as the "Workbook" stream of one, so that
// mutations reach the BIFF records directly instead of mostly breaking the container.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "excel/automation_error.h"
#include "excel/workbook_source.h"
#include "fuzz/load_every_sheet.h"
#include "tests/excel/xls_test_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) bytes = xls_test::xlsFile(bytes);
  try {
    auto workbook = excel::openXls(excel::fileImage(std::move(bytes)));
    fuzz::loadEverySheet(std::move(workbook), {.lastRow = 65536, .lastColumn = 256});
  } catch (const excel::AutomationError&) {
  }
  return 0;
}
