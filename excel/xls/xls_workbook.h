#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/string_pool.h"
#include "excel/workbook_source.h"
#include "excel/xls/biff_records.h"
#include "excel/xls/biff_stream.h"

namespace excel::xls {

// An Excel 97-2003 (BIFF8) workbook: the "Workbook" stream of a compound file. The
// workbook globals (date system, number formats, cell formats, sheets, shared strings) are
// read when it opens; a sheet's cells when loadSheet asks for them. Made by openXls; used by
// one thread at a time. It keeps the file image and the shared strings that the sheets it
// returns refer to, so it must outlive them.
class XlsWorkbook final : public WorkbookSource {
 public:
  // Reads the globals of the BIFF8 workbook stream `stream`; an encrypted workbook is
  // decrypted with the first of `passwords` that opens it. Throws AutomationError:
  // passwordProtected when none does, openFailed with the reason in plain words for anything
  // else it cannot read; FormatError for damage, which openXls words.
  XlsWorkbook(std::unique_ptr<BiffStream> stream, const std::vector<std::string>& passwords);
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  const WorkbookInfo& info() const override { return m_info; }
  // Throws AutomationError: damaged naming the malformation, the sheet and the cell; the
  // bad-index failure for an index past the last sheet.
  std::unique_ptr<SheetCells> loadSheet(std::size_t index) override;
  // The same, reported to `sink` as the substream is read.
  void streamSheet(std::size_t index, CellSink& sink) override;
  const StringPool* sharedStrings() const override { return &m_sharedStrings; }

 private:
  void readGlobals(const std::vector<std::string>& passwords);
  void readGlobalRecord(const BiffRecord& record, BiffRecordReader& reader);

  std::unique_ptr<BiffStream> m_source;
  std::string_view m_stream;  // m_source's bytes
  bool m_decrypted = false;
  WorkbookInfo m_info;
  StringPool m_sharedStrings;
  bool m_sharedStringsRead = false;
  std::vector<std::uint32_t> m_sheetOffsets;  // BOF offset per entry of m_info.sheets
};

}  // namespace excel::xls
