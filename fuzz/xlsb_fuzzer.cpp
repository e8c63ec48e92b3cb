// Opens arbitrary bytes as a ZIP package through openPackage (so the .xlsb reader, and the
// .xlsx one when the bytes call for it) and loads every sheet. The readers may refuse the
// bytes with an AutomationError, but must never crash, hang or allocate without bound, and
// every cell they return must obey the store's invariants (numbers finite, error codes
// known).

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
    auto workbook = excel::openPackage(file);
    fuzz::loadEverySheet(std::move(workbook),
                         {.sheetsAndStylesRequired = true, .valuesChecked = true});
  } catch (const excel::AutomationError&) {
  }
  return 0;
}
