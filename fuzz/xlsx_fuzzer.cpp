// Opens arbitrary bytes as an .xlsx package and loads every sheet. The reader may refuse
// the bytes with an AutomationError, but must never crash, hang or allocate without bound,
// and every cell it returns must obey the store's invariants.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "excel/automation_error.h"
#include "excel/workbook_source.h"
#include "fuzz/load_every_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = excel::fileImage(std::string(reinterpret_cast<const char*>(data), size));
  try {
    auto workbook = excel::openXlsx(file);
    fuzz::loadEverySheet(std::move(workbook), {.sheetsAndStylesRequired = true});
  } catch (const excel::AutomationError&) {
  }
  return 0;
}
