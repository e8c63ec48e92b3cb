#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/cell_sink.h"
#include "excel/sheet_cells.h"
#include "excel/xls/biff_records.h"

namespace excel::xls {

// What the BIFF2-5 and the BIFF8 sheet readers have in common: walking one sheet substream
// from its BOF to its EOF record (skipping embedded substreams), the checks of a cell's
// column, format index and error code, the cached results of FORMULA records and the
// STRING record that may follow them, MULRK, and naming where a malformation was found.
// A subclass handles the records of its own version in readRecord. Used once, on one
// thread; the stream must outlive the reader.
class SheetReaderBase {
 public:
  SheetReaderBase(const SheetReaderBase&) = delete;
  SheetReaderBase& operator=(const SheetReaderBase&) = delete;

 protected:
  static constexpr std::uint32_t kLastColumn = 256;  // IV

  // A cell's format index `i` becomes style `styleBase + i`, and must be below `styleCount`;
  // `styleOwner` ("workbook" or "sheet") says in messages whose formats those are.
  // `sheetName` names the sheet in messages.
  SheetReaderBase(std::string_view stream, std::string_view sheetName, std::uint32_t styleBase,
                  std::size_t styleCount, std::string_view styleOwner);
  virtual ~SheetReaderBase() = default;

  // Reads the substream whose BOF record is at `offset` and reports it to `sink` (nothing
  // for a chart), with how far reading has got of the bytes up to `end` (where the next
  // substream begins, or the stream's end). Throws AutomationError::damaged naming the
  // malformation, the sheet and the cell or byte where it was found; lets through what the
  // sink throws.
  void readInto(CellSink& sink, std::size_t offset, std::size_t end);
  // The same into `cells`, returned finished.
  std::unique_ptr<SheetCells> readInto(std::unique_ptr<SheetCells> cells, std::size_t offset);

  // One record of the substream, neither its BOF nor its EOF.
  virtual void readRecord(const BiffRecord& record) = 0;
  // Called after the EOF record, before the cells are finished.
  virtual void finishRecords() {}
  virtual bool isBof(std::uint16_t type) const { return type == record::kBof; }
  // The record's name in messages.
  virtual std::string nameOf(std::uint16_t type) const { return recordName(type); }
  // The format index in the header of a cell record.
  virtual std::uint32_t formatIndex(const BiffRecord& record) const;

  void skipEmbeddedSubstream();
  void needBytes(const BiffRecord& record, std::size_t size);
  // Reads the row, column and format index at the start of a cell record and checks them.
  void startCell(const BiffRecord& record);
  void checkColumn(std::uint32_t column);
  std::uint32_t checkStyle(std::uint32_t index);
  std::uint8_t checkError(std::uint8_t code);
  void checkNoPendingFormula();
  // A FORMULA record whose cell header takes `header` bytes; its cached result follows it.
  void readFormula(const BiffRecord& record, std::size_t header);
  // Whether a formula awaits its text result; if so, makes its cell the current one, which
  // addFormulaText then fills.
  bool takePendingFormula();
  void addFormulaText(std::string_view text);
  void readMulRk(const BiffRecord& record);
  // A number as the file stores it: one that is not finite (no Excel number is) becomes the
  // #NUM! error rather than costing the sheet.
  void storedNumber(std::uint32_t row, std::uint32_t column, double value, std::uint32_t style);
  // DIMENSIONS: rows of 32 bits in BIFF8, of 16 before. A hint only: one that cannot be read
  // is passed over.
  void readDimensions(const BiffRecord& record, bool wideRows);
  std::string where() const;
  [[noreturn]] void fail(const std::string& what) const;

  std::string_view m_stream;
  BiffRecordReader m_reader;
  CellSink* m_sink = nullptr;

  // Where reading is, for messages: the record, and the cell when it is known.
  BiffRecord m_record;
  bool m_inRecord = false;
  bool m_cellKnown = false;
  std::uint32_t m_row = 0;
  std::uint32_t m_column = 0;
  std::uint32_t m_style = 0;

 private:
  struct PendingFormula {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::uint32_t style = 0;
  };

  void readRecords(std::size_t offset, std::size_t end);

  std::string m_sheetName;
  std::uint32_t m_styleBase;
  std::size_t m_styleCount;
  std::string m_styleOwner;

  // A formula whose text result is in the STRING record that follows it.
  bool m_formulaPending = false;
  PendingFormula m_pending;
};

}  // namespace excel::xls
