#include "excel/row_stream.h"

#include <algorithm>
#include <cstring>

#include "excel/cell_address.h"
#include "excel/workbook_state.h"

namespace excel {
namespace {

// The record of the complete rows' cells keeps at most this many bands and runs; past them,
// each further row widens the last band to one run over all its columns. An over-wide record
// only ever finds values under a merged area where there were none (the caller then reads
// the sheet the stored way); it never misses one.
constexpr std::size_t kMaxBands = std::size_t{1} << 16;
constexpr std::size_t kMaxRuns = std::size_t{1} << 18;
// Complete rows are rendered and delivered a few thousand cells at a time: reading and
// rendering then each keep their own code and data in the caches.
constexpr std::size_t kBatchCells = 4096;

}  // namespace

RowStreamSink::RowStreamSink(WorkbookState& book, const StringPool* sharedStrings,
                             RowReceiver& receiver)
    : m_book(book), m_shared(sharedStrings), m_receiver(receiver) {}

void RowStreamSink::restart() {
  // The rows already complete stay: they come again, and are passed over then.
  m_pending.resize(m_rowBegin);
  m_row = 0;
  m_rowSorted = true;
  m_sawMergedArea = false;
  m_replaying = m_completed != 0;
}

void RowStreamSink::declaredExtent(std::uint32_t, std::uint32_t, std::uint32_t lastRow,
                                   std::uint32_t) {
  m_result.progress.declaredLastRow = lastRow;
}

void RowStreamSink::bytesRead(std::uint64_t done, std::uint64_t total) {
  m_result.progress.bytesDone = done;
  m_result.progress.bytesTotal = total;
}

bool RowStreamSink::enterRow(std::uint32_t row) {
  if (m_replaying) {
    if (row <= m_completed) return true;
    m_replaying = false;
  }
  if (row == m_row) return false;
  completeRow();
  if (row <= m_completed) stop(StreamEnd::Unordered);
  m_row = row;
  return false;
}

void RowStreamSink::startRow(std::uint32_t row) { enterRow(row); }

void RowStreamSink::add(const Cell& cell, std::uint32_t textBegin, std::uint32_t textSize,
                        bool shared) {
  if (m_pending.size() > m_rowBegin && m_pending.back().cell.column() >= cell.column()) {
    m_rowSorted = false;
  }
  m_pending.push_back({cell, textBegin, textSize, shared});
}

void RowStreamSink::number(std::uint32_t row, std::uint32_t column, double value,
                           std::uint16_t style) {
  if (enterRow(row)) return;
  if (m_sawMergedArea) stop(StreamEnd::Unordered);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  add(Cell(column, CellKind::Number, style, static_cast<std::uint32_t>(bits),
           static_cast<std::uint32_t>(bits >> 32)));
}

void RowStreamSink::sharedString(std::uint32_t row, std::uint32_t column, std::uint32_t index,
                                 std::uint16_t style) {
  if (enterRow(row)) return;
  if (m_sawMergedArea) stop(StreamEnd::Unordered);
  add(Cell(column, CellKind::String, style, index, 0), 0, 0, true);
}

void RowStreamSink::string(std::uint32_t row, std::uint32_t column, std::string_view text,
                           std::uint16_t style) {
  if (enterRow(row)) return;
  if (m_sawMergedArea) stop(StreamEnd::Unordered);
  const auto begin = static_cast<std::uint32_t>(m_rowText.size());
  m_rowText.append(text);
  add(Cell(column, CellKind::String, style, 0, 0), begin, static_cast<std::uint32_t>(text.size()));
}

void RowStreamSink::boolean(std::uint32_t row, std::uint32_t column, bool value,
                            std::uint16_t style) {
  if (enterRow(row)) return;
  if (m_sawMergedArea) stop(StreamEnd::Unordered);
  add(Cell(column, CellKind::Boolean, style, value ? 1 : 0, 0));
}

void RowStreamSink::error(std::uint32_t row, std::uint32_t column, std::uint8_t code,
                          std::uint16_t style) {
  if (enterRow(row)) return;
  if (m_sawMergedArea) stop(StreamEnd::Unordered);
  add(Cell(column, CellKind::Error, style, code, 0));
}

void RowStreamSink::mergedArea(std::uint32_t firstRow, std::uint32_t firstColumn,
                               std::uint32_t lastRow, std::uint32_t lastColumn) {
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  if (firstColumn > lastColumn) std::swap(firstColumn, lastColumn);
  if (firstRow == lastRow && firstColumn == lastColumn) return;
  // A cell after this would have to be checked against it; the stored way settles that.
  m_sawMergedArea = true;
  completeRow();
  if (coversRecorded(firstRow, firstColumn, lastRow, lastColumn)) stop(StreamEnd::Unordered);
}

void RowStreamSink::finish() {
  completeRow();
  deliverRows();
}

void RowStreamSink::completeRow() {
  if (m_pending.size() == m_rowBegin) return;
  const auto begin = m_pending.begin() + static_cast<std::ptrdiff_t>(m_rowBegin);
  if (!m_rowSorted) {
    // Stable: of the values given to one cell, the last given stays last.
    std::stable_sort(begin, m_pending.end(), [](const Pending& a, const Pending& b) {
      return a.cell.column() < b.cell.column();
    });
    std::size_t kept = m_rowBegin;
    for (std::size_t i = m_rowBegin; i < m_pending.size(); ++i) {
      if (i + 1 < m_pending.size() &&
          m_pending[i + 1].cell.column() == m_pending[i].cell.column()) {
        continue;
      }
      m_pending[kept++] = m_pending[i];
    }
    m_pending.resize(kept);
    m_rowSorted = true;
  }
  record(m_row);
  m_rows.push_back({m_row, static_cast<std::uint32_t>(m_rowBegin)});
  m_completed = m_row;
  m_rowBegin = m_pending.size();
  if (m_pending.size() >= kBatchCells) deliverRows();
}

void RowStreamSink::deliverRows() {
  StreamedShape& shape = m_result.shape;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const std::uint32_t row = m_rows[r].row;
    const std::size_t first = m_rows[r].begin;
    const std::size_t end = r + 1 < m_rows.size() ? m_rows[r + 1].begin : m_rowBegin;
    m_rendered.clear();
    m_renderedEnds.clear();
    m_cells.clear();
    for (std::size_t i = first; i < end; ++i) {
      const Pending& p = m_pending[i];
      std::string_view text;
      if (p.cell.kind() == CellKind::String) {
        text = p.shared ? m_shared->get(p.cell.stringIndex())
                        : std::string_view(m_rowText).substr(p.textBegin, p.textSize);
      }
      const std::size_t before = m_rendered.size();
      m_book.appendDisplayText(p.cell, text, m_rendered);
      if (m_rendered.size() != before) {
        m_cells.push_back({p.cell.column(), {}});
        m_renderedEnds.push_back(static_cast<std::uint32_t>(m_rendered.size()));
      }
    }
    std::size_t begin = 0;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
      m_cells[i].text = std::string_view(m_rendered).substr(begin, m_renderedEnds[i] - begin);
      begin = m_renderedEnds[i];
    }

    const std::uint32_t firstColumn = m_pending[first].cell.column();
    const std::uint32_t lastColumn = m_pending[end - 1].cell.column();
    if (shape.cellCount == 0) {
      shape.firstRow = row;
      shape.firstColumn = firstColumn;
      shape.lastColumn = lastColumn;
      shape.firstKind = m_pending[first].cell.kind();
    } else {
      shape.firstColumn = std::min(shape.firstColumn, firstColumn);
      shape.lastColumn = std::max(shape.lastColumn, lastColumn);
    }
    shape.lastRow = row;
    shape.cellCount += end - first;
    if (!m_receiver.row(row, m_cells, shape, m_result.progress)) stop(StreamEnd::Stopped);
  }
  // Only whole rows are delivered: the row being built, if any, moves to the front.
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_rowBegin));
  m_rowBegin = 0;
  m_rows.clear();
  if (m_pending.empty()) m_rowText.clear();
}

void RowStreamSink::record(std::uint32_t row) {
  m_rowRuns.clear();
  for (std::size_t i = m_rowBegin; i < m_pending.size(); ++i) {
    const std::uint32_t column = m_pending[i].cell.column();
    if (!m_rowRuns.empty() && m_rowRuns.back().last + 1 == column) {
      m_rowRuns.back().last = column;
    } else {
      m_rowRuns.push_back({column, column});
    }
  }
  if (!m_bands.empty()) {
    Band& band = m_bands.back();
    if (band.lastRow + 1 == row && band.runEnd - band.runBegin == m_rowRuns.size() &&
        std::equal(
            m_rowRuns.begin(), m_rowRuns.end(), m_runs.begin() + band.runBegin,
            [](const Run& a, const Run& b) { return a.first == b.first && a.last == b.last; })) {
      band.lastRow = row;
      return;
    }
    if (m_bands.size() >= kMaxBands || m_runs.size() + m_rowRuns.size() > kMaxRuns) {
      // The last band's runs are the last in m_runs: it becomes one run over its columns
      // and this row's, down to this row.
      const std::uint32_t first = std::min(m_runs[band.runBegin].first, m_rowRuns.front().first);
      const std::uint32_t last = std::max(m_runs[band.runEnd - 1].last, m_rowRuns.back().last);
      m_runs.resize(band.runBegin + 1);
      m_runs[band.runBegin] = {first, last};
      band.runEnd = band.runBegin + 1;
      band.lastRow = row;
      return;
    }
  }
  const auto begin = static_cast<std::uint32_t>(m_runs.size());
  m_runs.insert(m_runs.end(), m_rowRuns.begin(), m_rowRuns.end());
  m_bands.push_back({row, row, begin, static_cast<std::uint32_t>(m_runs.size())});
}

bool RowStreamSink::coversRecorded(std::uint32_t firstRow, std::uint32_t firstColumn,
                                   std::uint32_t lastRow, std::uint32_t lastColumn) const {
  auto band = std::lower_bound(m_bands.begin(), m_bands.end(), firstRow,
                               [](const Band& b, std::uint32_t r) { return b.lastRow < r; });
  for (; band != m_bands.end() && band->firstRow <= lastRow; ++band) {
    // Within the top row alone, the top-left cell keeps its value; below it, every cell of
    // the area is merged over.
    const bool onlyTop = std::min(band->lastRow, lastRow) == firstRow;
    const std::uint32_t from = onlyTop ? firstColumn + 1 : firstColumn;
    if (from > lastColumn) continue;
    for (std::uint32_t i = band->runBegin; i < band->runEnd; ++i) {
      if (m_runs[i].first <= lastColumn && m_runs[i].last >= from) return true;
    }
  }
  return false;
}

void RowStreamSink::stop(StreamEnd end) {
  m_result.end = end;
  throw StreamStop{};
}

void sendStoredCells(const SheetCells& cells, CellSink& sink) {
  std::uint32_t row = 0;
  cells.forEach(1, 1, kMaxRows, kMaxColumns, [&](std::uint32_t r, const Cell& cell) {
    if (r != row) {
      row = r;
      sink.startRow(row);
    }
    switch (cell.kind()) {
      case CellKind::Number:
        sink.number(row, cell.column(), cell.number(), cell.style());
        break;
      case CellKind::String:
        sink.string(row, cell.column(), cells.string(cell), cell.style());
        break;
      case CellKind::Boolean:
        sink.boolean(row, cell.column(), cell.boolean(), cell.style());
        break;
      case CellKind::Error:
        sink.error(row, cell.column(), cell.errorCode(), cell.style());
        break;
    }
  });
}

}  // namespace excel
