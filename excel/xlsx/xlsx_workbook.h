#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "excel/workbook_source.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {

// A sheet as the workbook part lists it, before its relationship is followed.
struct WorkbookSheetEntry {
  std::string name;  // UTF-8, escapes decoded
  SheetVisibility visibility = SheetVisibility::Visible;
  std::string relationshipId;  // r:id, the key into the workbook's relationships; may be empty
};

// What the workbook part (xl/workbook.xml) says: the sheets in tab order and the date system.
struct WorkbookPart {
  std::vector<WorkbookSheetEntry> sheets;
  bool date1904 = false;
};

// Reads the workbook part `partName` that `open` yields. Throws FormatError when it is not a
// workbook, or a sheet lacks its name or its relationship id attribute (an empty id is
// returned as it is: see listSheets).
WorkbookPart readWorkbookPart(const PartOpener& open, std::string_view partName);

}  // namespace excel::xlsx
