#pragma once

#include <memory>
#include <string_view>

#include "excel/sheet_cells.h"
#include "excel/cell_sink.h"
#include "excel/xlsx/byte_source.h"
#include "excel/xlsx/xlsx_sheet.h"

namespace excel::xlsb {

// Streams the binary sheet part `partName` (a worksheet or macro sheet, .bin) from `source`
// and passes its rows, cells and merged areas to `sink` as it meets them. Cell records
// (BrtCell*, BrtFmla* with their cached results) belong to the row of the last BrtRowHdr.
// Throws AutomationError::damaged naming the malformation, the sheet and the cell
// ("shared-string index 812 out of range in sheet 'Q3', cell B7"), and xlsx::FormatError for
// damage below the cells (a record cut short, ZIP, limits). Runs on the calling thread.
void readSheetRecords(xlsx::ByteSource& source, std::string_view partName,
                      const xlsx::SheetContext& context, CellSink& sink);

// readSheetRecords into a SheetCells that refers to context.sharedStrings, finish() called.
std::unique_ptr<SheetCells> readSheetBin(xlsx::ByteSource& source, std::string_view partName,
                                         const xlsx::SheetContext& context);

}  // namespace excel::xlsb
