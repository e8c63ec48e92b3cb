#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "excel/number_format.h"
#include "excel/sheet_cells.h"
#include "excel/sheet_stream.h"
#include "excel/workbook_source.h"

namespace excel {

// What the object model's handles (Workbook, Sheet, Worksheet, Range) share about one open
// workbook: its source, the worksheets read so far and the number formats in use. Internal
// to the object model; used by one thread at a time, like every handle made from it.
class WorkbookState {
 public:
  explicit WorkbookState(std::unique_ptr<WorkbookSource> source);
  WorkbookState(const WorkbookState&) = delete;
  WorkbookState& operator=(const WorkbookState&) = delete;

  // Throws the null-object failure once the workbook was closed.
  void checkOpen() const;
  void close();

  const WorkbookInfo& info() const;
  // The cells of sheet `index` (0-based, a worksheet), read on first use.
  const SheetCells& cells(std::size_t index);

  // Appends the text the cell shows: its value through its number format; TRUE/FALSE
  // through the format's text section, if it has one; the error's text.
  void appendDisplayText(const SheetCells& cells, const Cell& cell, std::string& out);
  // The same for a cell held elsewhere; `text` is a string cell's text.
  void appendDisplayText(const Cell& cell, std::string_view text, std::string& out);

  // Worksheet::StreamRows for sheet `index`: from the stored cells when they were read,
  // else straight from the file.
  StreamResult streamRows(std::size_t index, RowReceiver& receiver);

 private:
  const NumberFormat& formatForStyle(std::uint16_t style);

  std::unique_ptr<WorkbookSource> m_source;
  std::vector<std::unique_ptr<SheetCells>> m_sheets;
  // Number formats by cell style index, resolved on first use.
  std::vector<const NumberFormat*> m_styleFormats;
  std::unordered_map<std::string, std::shared_ptr<const NumberFormat>> m_formatsByCode;
};

}  // namespace excel
