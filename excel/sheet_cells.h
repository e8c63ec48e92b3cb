#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "excel/cell_value.h"
#include "excel/string_pool.h"

namespace excel {

// One stored cell in 12 bytes: its value (a number, a string index, a truth value or an
// error code), its column and its cell style index. The row is known from the sheet.
class Cell {
 public:
  Cell() = default;
  std::uint32_t column() const { return (m_columnKind & 0x3FFFu) + 1; }
  CellKind kind() const { return static_cast<CellKind>(m_columnKind >> 14); }
  // Index of the cell's style (cell format) in the workbook's style table.
  std::uint16_t style() const { return m_style; }
  double number() const;
  // For string cells: the index SheetCells::string() resolves.
  std::uint32_t stringIndex() const { return m_lo; }
  bool boolean() const { return m_lo != 0; }
  std::uint8_t errorCode() const { return static_cast<std::uint8_t>(m_lo); }

 private:
  friend class SheetCells;
  friend class RowStreamSink;
  Cell(std::uint32_t column, CellKind kind, std::uint16_t style, std::uint32_t lo, std::uint32_t hi)
      : m_lo(lo),
        m_hi(hi),
        m_columnKind(static_cast<std::uint16_t>(((column - 1) & 0x3FFFu) |
                                                (static_cast<unsigned>(kind) << 14))),
        m_style(style) {}

  std::uint32_t m_lo = 0;
  std::uint32_t m_hi = 0;
  std::uint16_t m_columnKind = 0;
  std::uint16_t m_style = 0;
};
static_assert(sizeof(Cell) == 12);

// The cells of one worksheet that hold a value, held compactly and addressed by row and
// column (both 1-based). A reader fills it on one thread with the add functions and then
// calls finish(); afterwards it is read-only and may be read from any thread.
//
// Strings: an index below the shared pool's size names a shared string; the sheet's own
// strings (inline strings, formula results) follow after it. The shared pool must outlive
// this object.
class SheetCells {
 public:
  explicit SheetCells(const StringPool* shared = nullptr);
  ~SheetCells();
  SheetCells(const SheetCells&) = delete;
  SheetCells& operator=(const SheetCells&) = delete;

  // Building. Rows and columns must lie within kMaxRows / kMaxColumns and a shared index
  // within the shared pool: the reader checks them and reports damage itself. A cell
  // given twice keeps its last value. Cells may come in any order; row by row, left to
  // right is the fast path.
  void addNumber(std::uint32_t row, std::uint32_t column, double value, std::uint16_t style);
  // A number as a binary file stores it: one that is not finite (a NaN or an infinity, which
  // no Excel number is) becomes the #NUM! error rather than costing the sheet.
  void addStoredNumber(std::uint32_t row, std::uint32_t column, double value, std::uint16_t style);
  void addSharedString(std::uint32_t row, std::uint32_t column, std::uint32_t sharedIndex,
                       std::uint16_t style);
  void addString(std::uint32_t row, std::uint32_t column, std::string_view text,
                 std::uint16_t style);
  void addBoolean(std::uint32_t row, std::uint32_t column, bool value, std::uint16_t style);
  void addError(std::uint32_t row, std::uint32_t column, std::uint8_t code, std::uint16_t style);
  // A merged area: only its top-left cell keeps a value.
  void addMergedArea(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                     std::uint32_t lastColumn);
  // Sorts, drops superseded and merged-over cells and works out the bounds.
  void finish();

  // Reading (after finish()).
  bool empty() const { return m_cellCount == 0; }
  std::size_t cellCount() const { return m_cellCount; }
  // The bounding box of the cells that hold a value; meaningless when empty().
  std::uint32_t firstRow() const { return m_firstRow; }
  std::uint32_t lastRow() const { return m_lastRow; }
  std::uint32_t firstColumn() const { return m_firstColumn; }
  std::uint32_t lastColumn() const { return m_lastColumn; }

  // The cell at row and column, or nullptr when it holds no value.
  const Cell* find(std::uint32_t row, std::uint32_t column) const;
  // The text of a string cell.
  std::string_view string(const Cell& cell) const;

  // Calls visit(row, cell) for every stored cell inside the rectangle, row by row and left
  // to right within a row.
  template <class Visitor>
  void forEach(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
               std::uint32_t lastColumn, Visitor&& visit) const {
    for (std::size_t r = lowerRow(firstRow); r < m_rows.size() && m_rows[r].row <= lastRow; ++r) {
      const std::size_t end = rowEnd(r);
      for (std::size_t i = lowerColumn(r, firstColumn); i < end; ++i) {
        const Cell& cell = at(i);
        if (cell.column() > lastColumn) break;
        visit(m_rows[r].row, cell);
      }
    }
  }

  std::size_t memoryBytes() const;

 private:
  struct RowSpan {
    std::uint32_t row;
    std::uint32_t first;  // index of the row's first cell
  };
  struct MergedArea {
    std::uint32_t firstRow, firstColumn, lastRow, lastColumn;
  };
  static constexpr unsigned kChunkBits = 16;
  static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

  void append(std::uint32_t row, const Cell& cell);
  const Cell& at(std::size_t i) const { return m_chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }
  Cell& at(std::size_t i) { return m_chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }
  std::size_t rowEnd(std::size_t r) const {
    return r + 1 < m_rows.size() ? m_rows[r + 1].first : m_cellCount;
  }
  std::size_t lowerRow(std::uint32_t row) const;
  std::size_t lowerColumn(std::size_t r, std::uint32_t column) const;
  void sortCells();
  void dropMergedOver();
  void compact(const std::vector<bool>& dropped);

  const StringPool* m_shared;
  std::uint32_t m_sharedCount;
  StringPool m_own;
  std::vector<std::unique_ptr<Cell[]>> m_chunks;
  std::size_t m_cellCount = 0;
  std::vector<RowSpan> m_rows;
  std::vector<MergedArea> m_merged;
  bool m_sorted = true;
  std::uint32_t m_firstRow = 0, m_lastRow = 0, m_firstColumn = 0, m_lastColumn = 0;
};

}  // namespace excel
