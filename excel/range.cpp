#include "excel/range.h"

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/workbook_state.h"

namespace excel {
Range::Range(std::shared_ptr<WorkbookState> book, std::size_t sheet, std::uint32_t firstRow,
             std::uint32_t firstColumn, std::uint32_t lastRow, std::uint32_t lastColumn)
    : m_book(std::move(book)),
      m_sheet(sheet),
      m_firstRow(std::min(firstRow, lastRow)),
      m_firstColumn(std::min(firstColumn, lastColumn)),
      m_lastRow(std::max(firstRow, lastRow)),
      m_lastColumn(std::max(firstColumn, lastColumn)) {}

std::string Range::Address() const {
  std::string address = cellAddress(m_firstRow, m_firstColumn);
  if (m_firstRow != m_lastRow || m_firstColumn != m_lastColumn) {
    address += ':' + cellAddress(m_lastRow, m_lastColumn);
  }
  return address;
}

Value Range::Value() const {
  if (m_firstRow == m_lastRow && m_firstColumn == m_lastColumn) {
    return readCellValue(*m_book, m_sheet, m_firstRow, m_firstColumn);
  }
  m_book->checkOpen();
  excel::Value array;
  array.m_type = excel::Value::Type::Array;
  array.m_book = m_book;
  array.m_sheet = m_sheet;
  array.m_firstRow = m_firstRow;
  array.m_firstColumn = m_firstColumn;
  array.m_rows = RowCount();
  array.m_columns = ColumnCount();
  return array;
}

Value Value::Item(std::uint32_t row, std::uint32_t column) const {
  if (m_type != Type::Array || row < 1 || column < 1 || row > m_rows || column > m_columns) {
    throw AutomationError(kBadIndex, "Invalid index.");
  }
  return readCellValue(*m_book, m_sheet, m_firstRow + row - 1, m_firstColumn + column - 1);
}

std::string Range::Text() const {
  const SheetCells& cells = m_book->cells(m_sheet);
  std::string first;
  if (const Cell* cell = cells.find(m_firstRow, m_firstColumn)) {
    m_book->appendDisplayText(cells, *cell, first);
  }
  if (m_firstRow == m_lastRow && m_firstColumn == m_lastColumn) return first;

  // Several cells: one text only when every cell of the rectangle shows it.
  const std::uint64_t area = std::uint64_t{RowCount()} * ColumnCount();
  std::uint64_t shown = 0;
  bool same = true;
  std::string text;
  cells.forEach(m_firstRow, m_firstColumn, m_lastRow, m_lastColumn,
                [&](std::uint32_t, const Cell& cell) {
                  if (!same) return;
                  text.clear();
                  m_book->appendDisplayText(cells, cell, text);
                  if (!text.empty()) ++shown;
                  same = text == first;
                });
  if (!same || (!first.empty() && shown != area)) return {};
  return first;
}

void Range::forEachText(TextCallback callback, void* context) const {
  const SheetCells& cells = m_book->cells(m_sheet);
  std::string text;
  cells.forEach(m_firstRow, m_firstColumn, m_lastRow, m_lastColumn,
                [&](std::uint32_t row, const Cell& cell) {
                  text.clear();
                  m_book->appendDisplayText(cells, cell, text);
                  if (!text.empty()) callback(context, row, cell.column(), text);
                });
}

Value readCellValue(WorkbookState& book, std::size_t sheet, std::uint32_t row,
                    std::uint32_t column) {
  const SheetCells& cells = book.cells(sheet);
  Value value;
  const Cell* cell = cells.find(row, column);
  if (cell == nullptr) return value;
  switch (cell->kind()) {
    case CellKind::Number:
      value.m_type = Value::Type::Number;
      value.m_number = cell->number();
      break;
    case CellKind::String:
      value.m_type = Value::Type::String;
      value.m_string = cells.string(*cell);
      break;
    case CellKind::Boolean:
      value.m_type = Value::Type::Boolean;
      value.m_number = cell->boolean() ? 1 : 0;
      break;
    case CellKind::Error:
      value.m_type = Value::Type::Error;
      value.m_number = cell->errorCode();
      break;
  }
  return value;
}

}  // namespace excel
