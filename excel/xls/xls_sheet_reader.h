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

namespace excel::xls {

// Reads the cells of one sheet substream of a BIFF8 workbook stream into SheetCells:
// numbers (NUMBER, RK, MULRK), strings (LABELSST, LABEL, RSTRING), truth values and errors
// (BOOLERR), cached formula results (FORMULA, STRING) and merged areas (MERGECELLS).
// Substreams embedded in the sheet (charts on a worksheet) are skipped. Used once, on one
// thread; the stream and the pool must outlive the reader, and the pool the cells it makes.
class XlsSheetReader {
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

 private:
  void readRecords(std::size_t offset);
  void readRecord(const BiffRecord& record);
  void skipEmbeddedSubstream();
  void readFormula(const BiffRecord& record);
  void readFormulaText(const BiffRecord& record);
  void readMulRk(const BiffRecord& record);
  void readMergeCells(const BiffRecord& record);
  void addMergedAreas();
  std::string readContinuedString(const BiffRecord& record, std::size_t skip);
  void needBytes(const BiffRecord& record, std::size_t size);
  // Reads the row, column and format index at the start of a cell record and checks them.
  void startCell(const BiffRecord& record);
  void checkColumn(std::uint32_t column);
  std::uint16_t checkStyle(std::uint16_t style);
  std::uint8_t checkError(std::uint8_t code);
  void checkNoPendingFormula();
  std::string where() const;
  [[noreturn]] void fail(const std::string& what) const;

  struct MergedArea {
    std::uint32_t firstRow, firstColumn, lastRow, lastColumn;
  };

  struct PendingFormula {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::uint16_t style = 0;
  };

  std::string_view m_stream;
  const StringPool& m_shared;
  std::size_t m_styleCount;
  std::string m_sheetName;
  BiffRecordReader m_reader;
  SheetCells* m_cells = nullptr;
  std::vector<std::string_view> m_fragments;
  std::vector<MergedArea> m_merged;

  // Where reading is, for messages: the record, and the cell when it is known.
  BiffRecord m_record;
  bool m_inRecord = false;
  bool m_cellKnown = false;
  std::uint32_t m_row = 0;
  std::uint32_t m_column = 0;
  std::uint16_t m_style = 0;

  // A formula whose text result is in the STRING record that follows it.
  bool m_formulaPending = false;
  PendingFormula m_pending;
};

}  // namespace excel::xls
