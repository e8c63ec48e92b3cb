#pragma once

#include <string_view>

#include "excel/xlsx/byte_source.h"
#include "excel/xlsx/xlsx_styles.h"

namespace excel::xlsb {

// Reads the binary styles part `partName` (xl/styles.bin) from `source`: the number formats
// the file defines (BrtFmt) and, for each cell format (BrtXF between BrtBeginCellXFs and
// BrtEndCellXFs), its number format id. Cell formats past xlsx::kMaxCellFormats are not kept,
// as in the XML reader. Throws xlsx::FormatError for a record cut short.
xlsx::StylesPart readStylesBin(xlsx::ByteSource& source, std::string_view partName);

}  // namespace excel::xlsb
