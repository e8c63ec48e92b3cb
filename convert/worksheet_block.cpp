#include "convert/worksheet_block.h"

#include <algorithm>

#include "excel/cell_address.h"

namespace convert {
namespace {

// The probe's reach: the first six rows, columns A to GR.
constexpr std::uint32_t kProbeRows = 6;
constexpr std::uint32_t kProbeColumns = 200;
// The shape taken when the used range is one cell.
constexpr std::uint32_t kSingleCellRows = 6;
constexpr std::uint32_t kSingleCellColumns = 26;

}  // namespace

bool withinProbe(std::uint32_t row, std::uint32_t column) {
  return row <= kProbeRows && column <= kProbeColumns;
}

std::optional<WorksheetBlock> blockOf(const excel::StreamedShape& shape,
                                      const std::optional<ProbeCell>& probe,
                                      std::uint32_t maxRow) {
  if (shape.cellCount == 0) return std::nullopt;

  // rowCount is one more than the last row read: the block's shape plus the probe's row.
  std::uint64_t rowCount = kSingleCellRows;
  std::uint64_t columnCount = kSingleCellColumns;
  WorksheetBlock block;
  const bool singleCell =
      shape.firstRow == shape.lastRow && shape.firstColumn == shape.lastColumn;
  if (!singleCell) {
    rowCount = std::uint64_t{shape.lastRow} - shape.firstRow + 1;
    columnCount = std::uint64_t{shape.lastColumn} - shape.firstColumn + 1;
  } else {
    block.fallbackMode = shape.firstKind == excel::CellKind::String;
  }
  if (probe) {
    rowCount += probe->row;
    columnCount += probe->column - 1;
  }

  // The shape counts from the used range's corner and the probe sees only six rows: data
  // that starts lower would otherwise be cut off.
  rowCount = std::max<std::uint64_t>(rowCount, std::uint64_t{shape.lastRow} + 1);
  columnCount = std::max<std::uint64_t>(columnCount, shape.lastColumn);

  block.lastRow = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(rowCount - 1, std::min(maxRow, excel::kMaxRows)));
  block.columnCount =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(columnCount, excel::kMaxColumns));
  return block;
}

std::optional<WorksheetBlock> worksheetBlock(const excel::Worksheet& sheet, std::uint32_t maxRow) {
  const excel::Range used = sheet.UsedRange();
  const excel::Value value = used.Value();
  if (value.isEmpty()) return std::nullopt;

  excel::StreamedShape shape;
  shape.cellCount = value.isArray() ? 2 : 1;
  shape.firstRow = used.Row();
  shape.firstColumn = used.Column();
  shape.lastRow = used.LastRow();
  shape.lastColumn = used.LastColumn();
  if (value.type() == excel::Value::Type::String) shape.firstKind = excel::CellKind::String;

  std::optional<ProbeCell> probe;
  sheet.Range(excel::cellAddress(1, 1), excel::cellAddress(kProbeRows, kProbeColumns))
      .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view) {
        if (!probe) probe = ProbeCell{row, column};
      });
  return blockOf(shape, probe, maxRow);
}

}  // namespace convert
