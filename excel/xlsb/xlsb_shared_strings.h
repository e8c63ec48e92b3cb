#pragma once

#include <string_view>

#include "excel/string_pool.h"
#include "excel/xlsx/byte_source.h"

namespace excel::xlsb {

// Reads the binary shared strings part `partName` (xl/sharedStrings.bin) from `source`,
// filling the empty `pool` with each BrtSSTItem's text in order. Formatting runs and
// phonetic text are not part of a text. Throws xlsx::FormatError for a record cut short or a
// string longer than its record.
void readSharedStringsBin(xlsx::ByteSource& source, std::string_view partName, StringPool& pool);

}  // namespace excel::xlsb
