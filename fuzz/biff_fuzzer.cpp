// Opens arbitrary bytes as an Excel 5.0/95 or older workbook and loads every sheet. The
// reader may refuse the bytes with an AutomationError, but must never crash, hang or allocate
// without bound, and every cell it returns must obey the store's invariants.
//
// Bytes that begin like a stand-alone BIFF2-4 file are opened as they are (bare record
// streams); compound files too; anything else is wrapped as the "Book" stream of a compound
// file, so that mutations of a BIFF5 stream reach its records directly.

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
  if (!bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && !excel::isBareBiffWorkbook(bytes)) {
    bytes = xls_test::buildCompoundFile({{"Book", bytes}}).bytes;
  }
  try {
    auto workbook = excel::openXls(excel::fileImage(std::move(bytes)), {"VelvetSweatshop"});
    fuzz::loadEverySheet(std::move(workbook), {.lastRow = 65536, .lastColumn = 256});
  } catch (const excel::AutomationError&) {
  }
  return 0;
}
