#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/sheet_cells.h"
#include "excel/string_pool.h"
#include "excel/xls/biff_records.h"
#include "excel/xls/sheet_reader_base.h"

namespace excel::xls {

// Reads the cells of one sheet substream of a BIFF8 workbook stream into SheetCells:
// numbers (NUMBER, RK, MULRK), strings (LABELSST, LABEL, RSTRING), truth values and errors
// (BOOLERR), cached formula results (FORMULA, STRING) and merged areas (MERGECELLS).
// Substreams embedded in the sheet (charts on a worksheet) are skipped. Used once, on one
// thread; the stream and the pool must outlive the reader, and the pool the cells it makes.
class XlsSheetReader : private SheetReaderBase {
 public:
  // `styleCount`: the number of XF records, which every cell's format index must be below.
  // `sheetName` names the sheet in messages.
  XlsSheetReader(std::string_view stream, const StringPool& sharedStrings, std::size_t styleCount,
                 std::string_view sheetName);
  XlsSheetReader(const XlsSheetReader&) = delete;
  XlsSheetReader& operator=(const XlsSheetReader&) = delete;

  // Reads the substream whose BOF record is at `offset` and returns its finished cells (none
  // for a chart sheet). Throws AutomationError::damaged naming the malformation, the sheet
  // and the cell or byte where it was found.
  std::unique_ptr<SheetCells> read(std::size_t offset);
  // The same, reported to `sink`; `end` is where the next substream begins (or the
  // stream's end), for the progress reports.
  void read(std::size_t offset, std::size_t end, CellSink& sink);

 private:
  void readRecord(const BiffRecord& record) override;
  void finishRecords() override;
  void readFormulaText(const BiffRecord& record);
  void readMergeCells(const BiffRecord& record);
  std::string readContinuedString(const BiffRecord& record, std::size_t skip);

  struct MergedArea {
    std::uint32_t firstRow, firstColumn, lastRow, lastColumn;
  };

  const StringPool& m_shared;
  std::vector<std::string_view> m_fragments;
  std::vector<MergedArea> m_merged;
};

}  // namespace excel::xls
