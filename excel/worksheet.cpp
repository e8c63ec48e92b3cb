#include "excel/worksheet.h"

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/workbook_state.h"

namespace excel {
namespace {

CellPosition parseReference(std::string_view text) {
  const std::optional<CellPosition> position = parseCellAddress(text);
  if (!position) {
    throw AutomationError(kExcelFailure, "Method 'Range' of object '_Worksheet' failed: \"" +
                                             std::string(text) + "\" is not a cell address");
  }
  return *position;
}

}  // namespace

Worksheet::Worksheet(std::shared_ptr<WorkbookState> book, std::size_t index)
    : m_book(std::move(book)), m_index(index) {}

std::string Worksheet::Name() const { return m_book->info().sheets[m_index].name; }

excel::Range Worksheet::UsedRange() const {
  const SheetCells& cells = m_book->cells(m_index);
  if (cells.empty()) return excel::Range(m_book, m_index, 1, 1, 1, 1);
  return excel::Range(m_book, m_index, cells.firstRow(), cells.firstColumn(), cells.lastRow(),
                      cells.lastColumn());
}

StreamResult Worksheet::StreamRows(RowReceiver& receiver) const {
  return m_book->streamRows(m_index, receiver);
}

excel::Range Worksheet::Range(std::string_view reference) const {
  const std::size_t colon = reference.find(':');
  if (colon != std::string_view::npos) {
    return Range(reference.substr(0, colon), reference.substr(colon + 1));
  }
  const CellPosition cell = parseReference(reference);
  return Cells(cell.row, cell.column);
}

excel::Range Worksheet::Range(std::string_view cell1, std::string_view cell2) const {
  m_book->checkOpen();
  const CellPosition first = parseReference(cell1);
  const CellPosition second = parseReference(cell2);
  return excel::Range(m_book, m_index, first.row, first.column, second.row, second.column);
}

excel::Range Worksheet::Cells(std::uint32_t row, std::uint32_t column) const {
  m_book->checkOpen();
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
    throw AutomationError(kBadIndex, "Invalid index.");
  }
  return excel::Range(m_book, m_index, row, column, row, column);
}

}  // namespace excel
