#include "excel/xlsb/xlsb_workbook.h"

#include <optional>

#include "excel/xlsb/record_cursor.h"
#include "excel/xlsb/record_reader.h"
#include "excel/xlsb/xlsb_records.h"
#include "excel/xlsx/format_error.h"

namespace excel::xlsb {
namespace {

SheetVisibility visibilityOf(std::uint32_t state) {
  if (state == 1) return SheetVisibility::Hidden;
  if (state == 2) return SheetVisibility::VeryHidden;
  return SheetVisibility::Visible;
}

// A BrtBundleSh read with `leading` bytes before the relationship id, or nullopt unless its
// fields fill the record exactly.
std::optional<xlsx::WorkbookSheetEntry> bundleSheet(std::string_view body, std::size_t leading) {
  RecordCursor cursor(body, "BrtBundleSh");
  xlsx::WorkbookSheetEntry entry;
  try {
    entry.visibility = visibilityOf(cursor.u32("sheet state"));
    cursor.skip(leading - 4, "tab id");
    cursor.nullableWideString(entry.relationshipId, "relationship id");
    cursor.wideString(entry.name, "sheet name");
  } catch (const xlsx::FormatError&) {
    return std::nullopt;
  }
  if (cursor.remaining() != 0) return std::nullopt;
  return entry;
}

// Excel writes state (4) and tab id (4) before the strings; the pre-release Excel 2007 that
// wrote the first .xlsb files put one more 4-byte field there.
xlsx::WorkbookSheetEntry readBundleSheet(std::string_view body) {
  if (auto entry = bundleSheet(body, 8)) return std::move(*entry);
  if (auto entry = bundleSheet(body, 12)) return std::move(*entry);
  // Neither layout fits: read the usual one again to name what is wrong with it.
  RecordCursor cursor(body, "BrtBundleSh");
  xlsx::WorkbookSheetEntry entry;
  cursor.skip(8, "sheet state and tab id");
  cursor.nullableWideString(entry.relationshipId, "relationship id");
  cursor.wideString(entry.name, "sheet name");
  throw xlsx::FormatError("the BrtBundleSh record of " + std::to_string(body.size()) +
                          " bytes has " + std::to_string(cursor.remaining()) +
                          " bytes after the sheet name");
}

}  // namespace

xlsx::WorkbookPart readWorkbookBin(xlsx::ByteSource& source, std::string_view partName) {
  xlsx::WorkbookPart result;
  RecordReader reader(source, partName);
  if (!reader.next() || reader.type() != record::kBeginBook) {
    throw xlsx::FormatError("part " + std::string(partName) +
                            " is not a binary workbook (it does not begin with BrtBeginBook)");
  }
  while (reader.next()) {
    if (reader.type() == record::kWbProp) {
      RecordCursor cursor(reader.body(), "BrtWbProp");
      result.date1904 = (cursor.u32("flags") & 1) != 0;
    } else if (reader.type() == record::kBundleSh) {
      xlsx::WorkbookSheetEntry entry = readBundleSheet(reader.body());
      if (entry.name.empty()) {
        throw xlsx::FormatError("sheet " + std::to_string(result.sheets.size() + 1) +
                                " of the workbook has no name");
      }
      result.sheets.push_back(std::move(entry));
    }
  }
  return result;
}

}  // namespace excel::xlsb
