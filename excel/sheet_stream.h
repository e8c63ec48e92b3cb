#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "excel/cell_value.h"

namespace excel {

// One cell of a streamed row whose displayed text is not empty.
struct StreamedCell {
  std::uint32_t column = 0;
  // The text the cell shows, exactly as Range::Text gives it; valid during the row call only.
  std::string_view text;
};

// What is known of a worksheet's cells while it streams: the cells that hold a value among
// the rows delivered so far (a cell whose displayed text is empty counts). When the stream
// ends complete, it is what UsedRange and the stored cells say of the whole sheet.
struct StreamedShape {
  std::size_t cellCount = 0;
  // The bounding box of those cells; meaningless while cellCount is 0.
  std::uint32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
  // The kind of the first of them (the only one when cellCount is 1).
  CellKind firstKind = CellKind::Number;
};

// How far reading a streamed worksheet has got, for progress displays.
struct StreamProgress {
  // The last row the file declares for its cells, 0 when it declares none. A hint only:
  // rows may go beyond it, and it may lie far beyond the last.
  std::uint32_t declaredLastRow = 0;
  // Bytes of the sheet's part (or substream) read so far, of its total; total 0 when unknown.
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;
};

// Receives a worksheet's rows as the reader parses them (Worksheet::StreamRows).
class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  // A row that holds at least one cell with a value, rows in ascending order, each once.
  // `cells` are its cells whose displayed text is not empty, left to right (it may be
  // empty: a row whose cells all show nothing). `shape` already includes this row. Returns
  // false to stop reading at once.
  virtual bool row(std::uint32_t row, std::span<const StreamedCell> cells,
                   const StreamedShape& shape, const StreamProgress& progress) = 0;
};

enum class StreamEnd {
  // Every row was delivered; the shape is the whole sheet's.
  Complete,
  // The receiver returned false.
  Stopped,
  // The rows delivered so far do not give the sheet as its stored cells do: a row came
  // after a later row, or a merged area covers a delivered cell other than its top-left one
  // (a merged-over cell keeps no value), or a cell came after a merged area (which sound
  // files never do). Nothing more is delivered; read the sheet through
  // UsedRange and Range instead, which sort and settle such files.
  Unordered,
};

struct StreamResult {
  StreamEnd end = StreamEnd::Complete;
  StreamedShape shape;
  StreamProgress progress;
};

}  // namespace excel
