#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/sheet_cells.h"
#include "excel/xls/biff_records.h"
#include "excel/xls/code_page.h"
#include "excel/xls/sheet_reader_base.h"

namespace excel::xls {

enum class BiffVersion : std::uint8_t;

// Reads the cells of one sheet substream of a BIFF2, BIFF3, BIFF4 or BIFF5/7 stream into
// SheetCells: numbers (NUMBER, INTEGER, RK, MULRK), 8-bit texts (LABEL, RSTRING) in the
// workbook's code page, truth values and errors (BOOLERR), and cached formula results
// (FORMULA, STRING). The record ids and layouts are those of `version`. Substreams embedded
// in the sheet are skipped. Used once, on one thread; the stream and the code page must
// outlive the reader.
class OldBiffSheetReader : private SheetReaderBase {
 public:
  // A cell's format index `i` (for BIFF2: the format index in its attributes) becomes style
  // `styleBase + i`, and must be below `styleCount`. `sheetName` names the sheet in messages.
  OldBiffSheetReader(std::string_view stream, BiffVersion version, const CodePage& codePage,
                     std::uint32_t styleBase, std::uint32_t styleCount, std::string_view sheetName);
  OldBiffSheetReader(const OldBiffSheetReader&) = delete;
  OldBiffSheetReader& operator=(const OldBiffSheetReader&) = delete;

  // Reads the substream whose BOF record is at `offset` and returns its finished cells (none
  // for a chart). Throws AutomationError::damaged naming the malformation, the sheet and the
  // cell or byte where it was found.
  std::unique_ptr<SheetCells> read(std::size_t offset);
  // The same, reported to `sink`; `end` is where the next substream begins (or the
  // stream's end), for the progress reports.
  void read(std::size_t offset, std::size_t end, CellSink& sink);

 private:
  void readRecord(const BiffRecord& record) override;
  bool isBof(std::uint16_t type) const override;
  std::string nameOf(std::uint16_t type) const override;
  std::uint32_t formatIndex(const BiffRecord& record) const override;
  void readFormulaText(const BiffRecord& record);
  void readLabel(const BiffRecord& record, bool rich);
  std::string readText(std::string_view rest, std::size_t count, bool rich);

  bool m_biff2;
  std::size_t m_header;  // bytes of row, column and format at the start of a cell record
  const CodePage& m_codePage;
};

}  // namespace excel::xls
