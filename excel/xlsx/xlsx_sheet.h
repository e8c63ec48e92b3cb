#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "excel/cell_sink.h"
#include "excel/sheet_cells.h"
#include "excel/string_pool.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {

// What reading one sheet part needs from its workbook. The pool must outlive the cells.
struct SheetContext {
  std::string_view sheetName;       // for the damage descriptions
  const StringPool* sharedStrings;  // never null (empty when the workbook has none)
  std::size_t styleCount;           // cell style indexes must lie below this
  bool date1904;                    // the date system ISO dates (t="d") convert into
};

// A cell's text longer than this is refused as damage (Excel's limit is 32,767 characters).
inline constexpr std::size_t kMaxCellTextBytes = std::size_t{16} << 20;

// Streams the sheet part `partName` (a worksheet, macro or dialog sheet) that `open` yields and
// passes its declared extent, rows, cells and merged areas to `sink` as it meets them, and how
// many of the part's bytes were read; when the fast scanner declines the part, sink.restart()
// and the part once more. Throws AutomationError::damaged naming the malformation, the sheet and
// the cell ("shared-string index 812 out of range in sheet 'Q3', cell B7") for bad cell
// content, and FormatError for damage below the cells (XML, ZIP, limits); lets through what
// the sink throws. Runs on the calling thread.
void readSheetPart(const PartOpener& open, std::string_view partName, const SheetContext& context,
                   CellSink& sink);

// readSheetPart into a SheetCells that refers to context.sharedStrings, finish() called.
std::unique_ptr<SheetCells> readSheetPart(const PartOpener& open, std::string_view partName,
                                          const SheetContext& context);

}  // namespace excel::xlsx
