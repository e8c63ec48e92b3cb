#pragma once

#include <cstdint>
#include <optional>

#include "excel/worksheet.h"

namespace convert {

// The block of a worksheet that becomes its table: rows 1 to lastRow and columns 1 to
// columnCount, always from cell A1. Row 1 gives the column names.
struct WorksheetBlock {
  std::uint32_t lastRow = 0;
  std::uint32_t columnCount = 0;
  // The sheet's only used cell holds text: its rows end after the first row that shows any
  // text (the fixed 6 by 26 shape would otherwise add empty rows below it).
  bool fallbackMode = false;
};

// Works the block out from the used range's value and the first filled cell of rows 1 to 6
// (columns A to GR): the used range's shape (6 by 26 for a single cell) is shifted by that
// cell's position, and the block always reaches at least the used range's last row and last
// column. No rows beyond `maxRow`. Nothing for a sheet without a used cell. Raises the
// worksheet's AutomationError.
std::optional<WorksheetBlock> worksheetBlock(const excel::Worksheet& sheet, std::uint32_t maxRow);

}  // namespace convert
