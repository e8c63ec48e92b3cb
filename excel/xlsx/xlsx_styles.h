#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {

// Cells store their style index in 16 bits; Excel itself stops at 64,000 cell formats.
inline constexpr std::size_t kMaxCellFormats = 65536;

// The number-format side of the styles part: for each cell format (<cellXfs><xf>) its
// number format id, and the codes of the number formats the file defines (<numFmts>).
struct StylesPart {
  // Never empty: a workbook without cell formats gets the one default format, id 0.
  std::vector<std::uint32_t> styleFormats;
  std::unordered_map<std::uint32_t, std::string> formatCodes;
};

// The styles of a workbook that has no styles part: one cell format, General.
StylesPart defaultStyles();

// Reads the styles part `partName` that `open` yields. Cell formats past kMaxCellFormats are not
// kept (a cell that uses one is reported as damaged). Throws FormatError for a number
// format or cell format whose id is not a number.
StylesPart readStylesPart(const PartOpener& open, std::string_view partName);

}  // namespace excel::xlsx
