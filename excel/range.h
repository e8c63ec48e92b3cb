#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace excel {

class WorkbookState;
class Value;

// The value of one cell (internal to the object model).
Value readCellValue(WorkbookState& book, std::size_t sheet, std::uint32_t row,
                    std::uint32_t column);

// What Range::Value gives: nothing, one cell's value, or, for a range of more than one
// cell, an array whose bounds are the range's row and column counts. A plain value; the
// array reads its items from the workbook on demand, so it is valid while the workbook is
// open (Item fails with the null-object failure afterwards).
class Value {
 public:
  enum class Type { Empty, Number, String, Boolean, Error, Array };

  Value() = default;
  Type type() const { return m_type; }
  bool isEmpty() const { return m_type == Type::Empty; }
  bool isArray() const { return m_type == Type::Array; }
  double number() const { return m_number; }
  const std::string& string() const { return m_string; }
  bool boolean() const { return m_number != 0; }
  std::uint8_t errorCode() const { return static_cast<std::uint8_t>(m_number); }

  // Array bounds: the upper bounds of dimensions 1 (rows) and 2 (columns).
  std::uint32_t rowCount() const { return m_rows; }
  std::uint32_t columnCount() const { return m_columns; }
  // Array item at row and column, 1-based within the array.
  Value Item(std::uint32_t row, std::uint32_t column) const;

 private:
  friend class Range;
  friend Value readCellValue(WorkbookState&, std::size_t, std::uint32_t, std::uint32_t);
  Type m_type = Type::Empty;
  double m_number = 0;
  std::string m_string;
  std::shared_ptr<WorkbookState> m_book;
  std::size_t m_sheet = 0;
  std::uint32_t m_firstRow = 0, m_firstColumn = 0, m_rows = 0, m_columns = 0;
};

// A rectangle of cells of one worksheet (1-based, inclusive). A handle: cheap to copy, valid
// while its workbook is open; afterwards every call fails with the null-object failure.
// One thread at a time, like the workbook it belongs to.
class Range {
 public:
  Range(std::shared_ptr<WorkbookState> book, std::size_t sheet, std::uint32_t firstRow,
        std::uint32_t firstColumn, std::uint32_t lastRow, std::uint32_t lastColumn);

  std::uint32_t Row() const { return m_firstRow; }
  std::uint32_t Column() const { return m_firstColumn; }
  std::uint32_t LastRow() const { return m_lastRow; }
  std::uint32_t LastColumn() const { return m_lastColumn; }
  std::uint32_t RowCount() const { return m_lastRow - m_firstRow + 1; }
  std::uint32_t ColumnCount() const { return m_lastColumn - m_firstColumn + 1; }
  // "B3:D10", or "B7" for a single cell.
  std::string Address() const;

  // Empty for a single empty cell; the value of a single cell; else an array of the
  // range's shape (see Value).
  excel::Value Value() const;

  // The displayed text of a single cell: its value through its number format, exactly as
  // Excel shows it in a wide enough column; empty for an empty cell. For a range of several
  // cells: their text when every cell shows the same, else empty.
  std::string Text() const;

  // Calls visit(row, column, text) for every cell of the range whose displayed text is
  // not empty, row by row, left to right. `text` is valid during the call only. Much
  // faster than Text() cell by cell for large ranges.
  template <class Visitor>
  void ForEachText(Visitor&& visit) const {
    forEachText(
        [](void* context, std::uint32_t row, std::uint32_t column, std::string_view text) {
          (*static_cast<std::remove_reference_t<Visitor>*>(context))(row, column, text);
        },
        &visit);
  }

 private:
  using TextCallback = void (*)(void*, std::uint32_t, std::uint32_t, std::string_view);
  void forEachText(TextCallback callback, void* context) const;

  std::shared_ptr<WorkbookState> m_book;
  std::size_t m_sheet;
  std::uint32_t m_firstRow, m_firstColumn, m_lastRow, m_lastColumn;
};

}  // namespace excel
