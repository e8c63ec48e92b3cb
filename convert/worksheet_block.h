#pragma once

#include <cstdint>
#include <optional>

#include "excel/sheet_stream.h"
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

// The first filled cell of rows 1 to 6, columns A to GR (row by row, left to right): the
// block's shape is shifted by its position.
struct ProbeCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
};

// Whether a cell that shows text at row and column is one the probe looks at.
bool withinProbe(std::uint32_t row, std::uint32_t column);
// Whether a sheet whose cells so far reach `row` can still change the probe's finding.
inline bool probeOpen(std::uint32_t row) { return row <= 6; }

// Works the block out from the sheet's used cells (`shape`: their bounding box, and the kind
// of the only one when there is one) and the probe's finding: the used range's shape (6 by 26
// for a single cell) is shifted by the probe cell's position, and the block always reaches at
// least the used range's last row and last column. No rows beyond `maxRow`. Nothing for a
// sheet without a used cell.
std::optional<WorksheetBlock> blockOf(const excel::StreamedShape& shape,
                                      const std::optional<ProbeCell>& probe, std::uint32_t maxRow);

// blockOf for a worksheet whose cells are read whole (UsedRange and a walk of the probe's
// rows). Raises the worksheet's AutomationError.
std::optional<WorksheetBlock> worksheetBlock(const excel::Worksheet& sheet, std::uint32_t maxRow);

}  // namespace convert
