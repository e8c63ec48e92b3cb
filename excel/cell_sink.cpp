#include "excel/cell_sink.h"

#include "excel/row_stream.h"
#include "excel/workbook_source.h"

namespace excel {

// For a source without a reader of its own that reports to a sink: its stored cells, in
// order.
void WorkbookSource::streamSheet(std::size_t index, CellSink& sink) {
  sendStoredCells(*loadSheet(index), sink);
}

}  // namespace excel
