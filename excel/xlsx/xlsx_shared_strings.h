#pragma once

#include <string_view>

#include "excel/string_pool.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {

// Reads the shared strings part `partName` that `open` yields, filling the empty `pool` with each
// <si> item's text (see RichText) in order, so that a cell's index finds its text. Throws
// FormatError for malformed XML.
void readSharedStringsPart(const PartOpener& open, std::string_view partName, StringPool& pool);

}  // namespace excel::xlsx
