#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/cell_sink.h"
#include "excel/sheet_cells.h"
#include "excel/sheet_stream.h"
#include "excel/string_pool.h"

namespace excel {

class WorkbookState;

// Turns what a reader reports of one sheet into the rows a RowReceiver takes: each row's
// cells sorted by column, a cell given twice keeping its last value, every cell rendered
// once to its displayed text. A row is complete when a later row begins or at finish(); the
// complete rows are passed on a few thousand cells at a time. Holds the row being built and
// those few thousand cells, plus a compact record of where the complete rows' cells lie,
// against which merged areas are checked.
//
// When the reader's order would make the rows differ from what the stored cells give (a row
// after a later one, a merged area over a complete row's cell other than its top-left one,
// a cell after a merged area), or the receiver declines a row, the sink throws StreamStop; the
// caller catches it and reads result().
class RowStreamSink : public CellSink {
 public:
  // Thrown through the reader to stop it; result() says why.
  struct StreamStop {};

  // `sharedStrings` resolves sharedString() cells (null when the workbook has none). Both
  // it and `book` must outlive the sink.
  RowStreamSink(WorkbookState& book, const StringPool* sharedStrings, RowReceiver& receiver);

  void restart() override;
  void declaredExtent(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                      std::uint32_t lastColumn) override;
  void bytesRead(std::uint64_t done, std::uint64_t total) override;
  void startRow(std::uint32_t row) override;
  void number(std::uint32_t row, std::uint32_t column, double value, std::uint16_t style) override;
  void sharedString(std::uint32_t row, std::uint32_t column, std::uint32_t index,
                    std::uint16_t style) override;
  void string(std::uint32_t row, std::uint32_t column, std::string_view text,
              std::uint16_t style) override;
  void boolean(std::uint32_t row, std::uint32_t column, bool value, std::uint16_t style) override;
  void error(std::uint32_t row, std::uint32_t column, std::uint8_t code,
             std::uint16_t style) override;
  void mergedArea(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                  std::uint32_t lastColumn) override;

  // Passes on the last row. Call once the reader is done (not after a StreamStop).
  void finish();
  const StreamResult& result() const { return m_result; }

 private:
  struct Pending {
    Cell cell;  // for a string of the sheet's own, the text is in m_rowText
    std::uint32_t textBegin, textSize;
    bool shared;  // a shared string: the cell's string index names it
  };
  // Consecutive rows whose cells lie in the same column runs m_runs[runBegin, runEnd).
  struct Band {
    std::uint32_t firstRow, lastRow;
    std::uint32_t runBegin, runEnd;
  };
  struct Run {
    std::uint32_t first, last;
  };

  // Whether a cell or row header for `row` is ignored (complete before a restart).
  bool enterRow(std::uint32_t row);
  void add(const Cell& cell, std::uint32_t textBegin = 0, std::uint32_t textSize = 0,
           bool shared = false);
  // Sorts the row being built, records it and makes it complete.
  void completeRow();
  // Renders the complete rows and passes them on.
  void deliverRows();
  void record(std::uint32_t row);
  bool coversRecorded(std::uint32_t firstRow, std::uint32_t firstColumn, std::uint32_t lastRow,
                      std::uint32_t lastColumn) const;
  [[noreturn]] void stop(StreamEnd end);

  WorkbookState& m_book;
  const StringPool* m_shared;
  RowReceiver& m_receiver;
  StreamResult m_result;

  // A complete row not yet passed on, whose cells begin at m_pending[begin].
  struct CompleteRow {
    std::uint32_t row, begin;
  };

  std::uint32_t m_row = 0;        // the row being built, 0 before the first
  std::uint32_t m_completed = 0;  // the last complete row, 0 before the first
  bool m_replaying = false;       // after a restart, until a row past m_completed begins
  bool m_sawMergedArea = false;
  bool m_rowSorted = true;
  // The cells of the complete rows not yet passed on, then those of the row being built
  // (from m_rowBegin on).
  std::vector<Pending> m_pending;
  std::size_t m_rowBegin = 0;
  std::vector<CompleteRow> m_rows;
  std::string m_rowText;
  std::string m_rendered;
  std::vector<std::uint32_t> m_renderedEnds;
  std::vector<StreamedCell> m_cells;
  std::string m_text;

  std::vector<Band> m_bands;
  std::vector<Run> m_runs;
  std::vector<Run> m_rowRuns;
};

// Reports stored cells to `sink` row by row, left to right, as a reader would.
void sendStoredCells(const SheetCells& cells, CellSink& sink);

}  // namespace excel
