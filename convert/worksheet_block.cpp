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

std::optional<WorksheetBlock> worksheetBlock(const excel::Worksheet& sheet, std::uint32_t maxRow) {
  const excel::Range used = sheet.UsedRange();
  const excel::Value value = used.Value();
  if (value.isEmpty()) return std::nullopt;

  // rowCount is one more than the last row read: the block's shape plus the probe's row.
  std::uint64_t rowCount = kSingleCellRows;
  std::uint64_t columnCount = kSingleCellColumns;
  WorksheetBlock block;
  if (value.isArray()) {
    rowCount = value.rowCount();
    columnCount = value.columnCount();
  } else {
    block.fallbackMode = value.type() == excel::Value::Type::String;
  }

  bool found = false;
  sheet.Range(excel::cellAddress(1, 1), excel::cellAddress(kProbeRows, kProbeColumns))
      .ForEachText([&](std::uint32_t row, std::uint32_t column, std::string_view) {
        if (found) return;
        found = true;
        rowCount += row;
        columnCount += column - 1;
      });

  // The shape counts from the used range's corner and the probe sees only six rows: data
  // that starts lower would otherwise be cut off.
  rowCount = std::max<std::uint64_t>(rowCount, std::uint64_t{used.LastRow()} + 1);
  columnCount = std::max<std::uint64_t>(columnCount, used.LastColumn());

  block.lastRow = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(rowCount - 1, std::min(maxRow, excel::kMaxRows)));
  block.columnCount =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(columnCount, excel::kMaxColumns));
  return block;
}

}  // namespace convert
