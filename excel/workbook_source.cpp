#include "excel/workbook_source.h"

#include "excel/row_stream.h"

namespace excel {

// For a source whose reader only stores cells (test doubles): its stored cells, in order.
void WorkbookSource::streamSheet(std::size_t index, CellSink& sink) {
  sendStoredCells(*loadSheet(index), sink);
}

}  // namespace excel
