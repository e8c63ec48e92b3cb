#include "excel/sheet_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace excel {
namespace {

std::uint64_t doubleBits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

double Cell::number() const {
  const std::uint64_t bits = (static_cast<std::uint64_t>(m_hi) << 32) | m_lo;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

SheetCells::SheetCells(const StringPool* shared)
    : m_shared(shared), m_sharedCount(shared != nullptr ? shared->size() : 0) {}

SheetCells::~SheetCells() = default;

void SheetCells::append(std::uint32_t row, const Cell& cell) {
  if (m_cellCount == m_chunks.size() * kChunkSize) {
    m_chunks.push_back(std::make_unique<Cell[]>(kChunkSize));
  }
  if (m_rows.empty() || m_rows.back().row != row) {
    if (!m_rows.empty() && m_rows.back().row > row) m_sorted = false;
    m_rows.push_back({row, static_cast<std::uint32_t>(m_cellCount)});
  } else if (at(m_cellCount - 1).column() >= cell.column()) {
    m_sorted = false;
  }
  at(m_cellCount) = cell;
  ++m_cellCount;
}

void SheetCells::addStoredNumber(std::uint32_t row, std::uint32_t column, double value,
                                 std::uint16_t style) {
  if (std::isfinite(value)) {
    addNumber(row, column, value, style);
  } else {
    addError(row, column, kErrorNum, style);
  }
}

void SheetCells::addNumber(std::uint32_t row, std::uint32_t column, double value,
                           std::uint16_t style) {
  const std::uint64_t bits = doubleBits(value);
  append(row, Cell(column, CellKind::Number, style, static_cast<std::uint32_t>(bits),
                   static_cast<std::uint32_t>(bits >> 32)));
}

void SheetCells::addSharedString(std::uint32_t row, std::uint32_t column, std::uint32_t sharedIndex,
                                 std::uint16_t style) {
  append(row, Cell(column, CellKind::String, style, sharedIndex, 0));
}

void SheetCells::addString(std::uint32_t row, std::uint32_t column, std::string_view text,
                           std::uint16_t style) {
  const std::uint32_t index = m_sharedCount + m_own.add(text);
  append(row, Cell(column, CellKind::String, style, index, 0));
}

void SheetCells::addBoolean(std::uint32_t row, std::uint32_t column, bool value,
                            std::uint16_t style) {
  append(row, Cell(column, CellKind::Boolean, style, value ? 1 : 0, 0));
}

void SheetCells::addError(std::uint32_t row, std::uint32_t column, std::uint8_t code,
                          std::uint16_t style) {
  append(row, Cell(column, CellKind::Error, style, code, 0));
}

void SheetCells::addMergedArea(std::uint32_t firstRow, std::uint32_t firstColumn,
                               std::uint32_t lastRow, std::uint32_t lastColumn) {
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  if (firstColumn > lastColumn) std::swap(firstColumn, lastColumn);
  if (firstRow == lastRow && firstColumn == lastColumn) return;
  m_merged.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

void SheetCells::sortCells() {
  struct Key {
    std::uint64_t position;  // row and column
    std::uint32_t index;     // order of arrival, so that the last value given wins
  };
  std::vector<Key> keys;
  keys.reserve(m_cellCount);
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    for (std::size_t i = m_rows[r].first; i < rowEnd(r); ++i) {
      keys.push_back(
          {(std::uint64_t{m_rows[r].row} << 16) | at(i).column(), static_cast<std::uint32_t>(i)});
    }
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.position != b.position ? a.position < b.position : a.index < b.index;
  });

  std::vector<std::unique_ptr<Cell[]>> chunks;
  std::vector<RowSpan> rows;
  std::size_t count = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k + 1 < keys.size() && keys[k + 1].position == keys[k].position) continue;
    if (count == chunks.size() * kChunkSize) chunks.push_back(std::make_unique<Cell[]>(kChunkSize));
    const auto row = static_cast<std::uint32_t>(keys[k].position >> 16);
    if (rows.empty() || rows.back().row != row) {
      rows.push_back({row, static_cast<std::uint32_t>(count)});
    }
    chunks[count >> kChunkBits][count & (kChunkSize - 1)] = at(keys[k].index);
    ++count;
  }
  m_chunks = std::move(chunks);
  m_rows = std::move(rows);
  m_cellCount = count;
  m_sorted = true;
}

// Sweeps the rows once, keeping the merged areas that cover the current row sorted by their
// first column, so that each cell is tested with one binary search.
void SheetCells::dropMergedOver() {
  if (m_merged.empty() || m_cellCount == 0) return;
  std::unordered_set<std::uint64_t> anchors;
  for (const MergedArea& m : m_merged) {
    anchors.insert((std::uint64_t{m.firstRow} << 16) | m.firstColumn);
  }
  std::vector<MergedArea> byStart = m_merged;
  std::sort(byStart.begin(), byStart.end(),
            [](const MergedArea& a, const MergedArea& b) { return a.firstRow < b.firstRow; });

  std::vector<MergedArea> active;
  std::vector<std::uint32_t> reach;  // highest last column among active[0..i]
  std::uint32_t activeUntil = UINT32_MAX;  // the lowest last row among the active areas
  std::size_t next = 0;
  std::vector<bool> dropped(m_cellCount, false);
  bool anyDropped = false;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const std::uint32_t row = m_rows[r].row;
    bool changed = false;
    // The active set is rebuilt only when an area ends or begins, so rows under the same
    // areas cost nothing beyond their cells' look-ups.
    if (row > activeUntil) {
      std::erase_if(active, [row](const MergedArea& m) { return m.lastRow < row; });
      changed = true;
    }
    for (; next < byStart.size() && byStart[next].firstRow <= row; ++next) {
      if (byStart[next].lastRow >= row) {
        active.push_back(byStart[next]);
        changed = true;
      }
    }
    if (changed) {
      activeUntil = UINT32_MAX;
      for (const MergedArea& m : active) activeUntil = std::min(activeUntil, m.lastRow);
    }
    if (active.empty()) continue;
    if (changed) {
      std::sort(active.begin(), active.end(), [](const MergedArea& a, const MergedArea& b) {
        return a.firstColumn < b.firstColumn;
      });
      reach.resize(active.size());
      std::uint32_t highest = 0;
      for (std::size_t i = 0; i < active.size(); ++i) {
        highest = std::max(highest, active[i].lastColumn);
        reach[i] = highest;
      }
    }
    for (std::size_t i = m_rows[r].first; i < rowEnd(r); ++i) {
      const std::uint32_t column = at(i).column();
      const auto it =
          std::upper_bound(active.begin(), active.end(), column,
                           [](std::uint32_t c, const MergedArea& m) { return c < m.firstColumn; });
      if (it == active.begin() ||
          reach[static_cast<std::size_t>(it - active.begin()) - 1] < column) {
        continue;
      }
      if (anchors.contains((std::uint64_t{row} << 16) | column)) continue;
      dropped[i] = true;
      anyDropped = true;
    }
  }
  if (anyDropped) compact(dropped);
}

void SheetCells::compact(const std::vector<bool>& dropped) {
  std::vector<RowSpan> rows;
  std::size_t write = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const std::size_t rowStart = write;
    for (std::size_t i = m_rows[r].first; i < rowEnd(r); ++i) {
      if (dropped[i]) continue;
      at(write++) = at(i);
    }
    if (write > rowStart) rows.push_back({m_rows[r].row, static_cast<std::uint32_t>(rowStart)});
  }
  m_rows = std::move(rows);
  m_cellCount = write;
  m_chunks.resize((m_cellCount + kChunkSize - 1) / kChunkSize);
}

void SheetCells::finish() {
  if (!m_sorted) sortCells();
  dropMergedOver();
  m_merged.clear();
  m_merged.shrink_to_fit();
  m_rows.shrink_to_fit();
  m_own.shrinkToFit();
  if (m_cellCount == 0) return;
  m_firstRow = m_rows.front().row;
  m_lastRow = m_rows.back().row;
  m_firstColumn = UINT32_MAX;
  m_lastColumn = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    m_firstColumn = std::min(m_firstColumn, at(m_rows[r].first).column());
    m_lastColumn = std::max(m_lastColumn, at(rowEnd(r) - 1).column());
  }
}

std::size_t SheetCells::lowerRow(std::uint32_t row) const {
  const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                   [](const RowSpan& s, std::uint32_t r) { return s.row < r; });
  return static_cast<std::size_t>(it - m_rows.begin());
}

std::size_t SheetCells::lowerColumn(std::size_t r, std::uint32_t column) const {
  std::size_t low = m_rows[r].first;
  std::size_t high = rowEnd(r);
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (at(mid).column() < column) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

const Cell* SheetCells::find(std::uint32_t row, std::uint32_t column) const {
  const std::size_t r = lowerRow(row);
  if (r == m_rows.size() || m_rows[r].row != row) return nullptr;
  const std::size_t i = lowerColumn(r, column);
  if (i == rowEnd(r) || at(i).column() != column) return nullptr;
  return &at(i);
}

std::string_view SheetCells::string(const Cell& cell) const {
  const std::uint32_t index = cell.stringIndex();
  return index < m_sharedCount ? m_shared->get(index) : m_own.get(index - m_sharedCount);
}

std::size_t SheetCells::memoryBytes() const {
  return m_chunks.size() * kChunkSize * sizeof(Cell) + m_rows.capacity() * sizeof(RowSpan) +
         m_own.memoryBytes();
}

}  // namespace excel
