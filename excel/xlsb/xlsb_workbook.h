#pragma once

#include <string_view>

#include "excel/xlsx/byte_source.h"
#include "excel/xlsx/xlsx_workbook.h"

namespace excel::xlsb {

// Reads the binary workbook part `partName` (xl/workbook.bin) from `source`: the sheets in
// tab order (BrtBundleSh) and the date system (BrtWbProp). A sheet whose relationship id is
// null or empty comes back with an empty id (see xlsx::listSheets). Throws
// xlsx::FormatError when the part does not begin like a workbook, a record is cut short or
// a sheet has no name.
xlsx::WorkbookPart readWorkbookBin(xlsx::ByteSource& source, std::string_view partName);

}  // namespace excel::xlsb
