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

namespace excel::xls {

// Whether `image` begins with a BIFF2, BIFF3 or BIFF4 BOF record (a bare record stream).
bool isOldBareWorkbook(std::string_view image);

// An Excel 97-2003 (BIFF8) workbook: the "Workbook" stream of a compound file. The
// workbook globals (date system, number formats, cell formats, sheets, shared strings) are
// read when it opens; a sheet's cells when loadSheet asks for them. Made by openXls; used by
// one thread at a time. It keeps the file image and the shared strings that the sheets it
// returns refer to, so it must outlive them.
class XlsWorkbook final : public WorkbookSource {
 public:
  // Opens `file`. Throws AutomationError: passwordProtected for an encrypted workbook,
  // openFailed with the reason in plain words for anything else it cannot read.
  explicit XlsWorkbook(FileImage file);
  XlsWorkbook(const XlsWorkbook&) = delete;
  XlsWorkbook& operator=(const XlsWorkbook&) = delete;

  const WorkbookInfo& info() const override { return m_info; }
  // Throws AutomationError: damaged naming the malformation, the sheet and the cell; the
  // bad-index failure for an index past the last sheet.
  std::unique_ptr<SheetCells> loadSheet(std::size_t index) override;

 private:
  void openContainer();
  void readGlobals();
  void readGlobalRecord(const BiffRecord& record, BiffRecordReader& reader);
  bool isDialogSheet(std::size_t offset) const;

  FileImage m_file;
  std::string m_storage;  // the workbook stream when its sectors are scattered
  std::string_view m_stream;
  WorkbookInfo m_info;
  StringPool m_sharedStrings;
  bool m_sharedStringsRead = false;
  std::vector<std::uint32_t> m_sheetOffsets;  // BOF offset per entry of m_info.sheets
};

}  // namespace excel::xls
