#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/range.h"
#include "excel/sheet_stream.h"

namespace excel {

class WorkbookState;

// A worksheet of an open workbook. A handle: cheap to copy, valid while the workbook is
// open (afterwards every call fails with the null-object failure). Its cells are read from
// the file on the first call that needs them; damage found then raises an AutomationError
// naming it. One thread at a time.
class Worksheet {
 public:
  Worksheet(std::shared_ptr<WorkbookState> book, std::size_t index);

  std::string Name() const;
  // The bounding box of the cells that hold a value (formatting alone does not count);
  // A1 for a sheet without any.
  excel::Range UsedRange() const;
  // Range("B7"), Range("B3:D10"), or Range(cell1, cell2) spanning two corners. An address
  // that names no cell of a sheet raises an AutomationError.
  excel::Range Range(std::string_view reference) const;
  excel::Range Range(std::string_view cell1, std::string_view cell2) const;
  // The single cell at row and column (1-based).
  excel::Range Cells(std::uint32_t row, std::uint32_t column) const;

  // Reads the worksheet row by row, in row order, passing each row's displayed texts to
  // `receiver` while the file is parsed, without holding the sheet's cells: memory stays
  // bounded whatever the sheet's size. When the cells were already read (UsedRange, Range),
  // they are streamed from memory. Not Office's own; the fast path for readers of whole
  // sheets. Raises the AutomationError that reading the sheet's cells raises, possibly after
  // some rows were delivered. The receiver must not read this workbook's cells (UsedRange,
  // Range, StreamRows) nor close it while it is called.
  StreamResult StreamRows(RowReceiver& receiver) const;

 private:
  std::shared_ptr<WorkbookState> m_book;
  std::size_t m_index;
};

}  // namespace excel
