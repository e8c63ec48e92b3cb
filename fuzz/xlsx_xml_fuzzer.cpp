// Feeds arbitrary bytes to the XML layer of the .xlsx reader, below the ZIP container, where
// mutations reach much deeper than through deflated parts:
//  - the fast XmlScanner and expat read the same bytes; whenever the scanner accepts a
//    document, expat must accept it too and report exactly the same events;
//  - the sheet reader reads the bytes as a worksheet and may only refuse them with an
//    AutomationError or a FormatError.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/xlsx/format_error.h"
#include "excel/xlsx/xlsx_sheet.h"
#include "excel/xlsx/xml_scanner.h"
#include "excel/xlsx/xml_stream.h"
#include "tests/excel/trickle_source.h"

namespace {

using excel_test::TrickleSource;
using namespace excel::xlsx;

// Writes the events down unambiguously (XML text cannot hold the control characters used as
// markers) and joins adjacent characters, which the readers split differently.
class Recorder : public XmlHandler {
 public:
  std::string events;
  void restart() override { events.clear(); }
  void startElement(std::string_view name, const char** attributes) override {
    events += '\x05';
    events += name;
    for (; *attributes != nullptr; attributes += 2) {
      events += '\x01';
      events += attributes[0];
      events += '\x02';
      events += attributes[1];
    }
    events += '\x06';
  }
  void endElement(std::string_view name) override {
    events += '\x07';
    events += name;
    events += '\x06';
  }
  void characters(std::string_view text) override { events += text; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);

  Recorder fast;
  TrickleSource trickle(xml, 1 + size % 17);
  if (XmlScanner(trickle, fast).run()) {
    Recorder slow;
    MemorySource source(xml);
    try {
      parseXmlWithExpat(source, slow, "part");
    } catch (const FormatError& error) {
      std::fprintf(stderr, "scanner accepted what expat refuses: %s\n", error.what());
      __builtin_trap();
    }
    if (fast.events != slow.events) {
      std::fprintf(stderr, "scanner: %s\nexpat:   %s\n", fast.events.c_str(), slow.events.c_str());
      __builtin_trap();
    }
  }

  excel::StringPool strings;
  strings.add("zero");
  strings.add("one");
  const SheetContext context{"S", &strings, 3, (size & 1) != 0};
  try {
    const auto cells =
        readSheetPart([&] { return std::make_unique<MemorySource>(xml); }, "part", context);
    cells->forEach(1, 1, excel::kMaxRows, excel::kMaxColumns,
                   [&](std::uint32_t, const excel::Cell& cell) {
                     if (cell.style() >= 3) __builtin_trap();
                     if (cell.kind() == excel::CellKind::String) (void)cells->string(cell);
                   });
  } catch (const excel::AutomationError&) {
  } catch (const FormatError&) {
  }
  return 0;
}
