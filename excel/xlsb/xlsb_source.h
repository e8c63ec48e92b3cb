#pragma once

#include <memory>
#include <string>
#include <vector>

#include "excel/string_pool.h"
#include "excel/workbook_source.h"
#include "excel/xlsx/package_parts.h"
#include "excel/xlsx/xlsx_source.h"
#include "excel/xlsx/zip_archive.h"

namespace excel::xlsb {

// An open Excel Binary Workbook (.xlsb): the same ZIP package and relationships as .xlsx,
// with binary parts. The workbook-level parts (workbook.bin, styles.bin, sharedStrings.bin)
// are read when it is made, each sheet part when it is loaded. Owns the file image and the
// shared strings that loaded sheets refer to, so it must outlive them. One thread at a
// time; loadSheet inflates the part on a worker thread of its own, which has ended when it
// returns.
class XlsbSource : public WorkbookSource {
 public:
  // Reads the workbook-level parts of `file`. Throws AutomationError::openFailed with the
  // reason when `file` is not such a package or those parts are damaged.
  XlsbSource(FileImage file, const xlsx::PackageLimits& limits);

  const WorkbookInfo& info() const override { return m_info; }
  // A chart sheet has no cells: it loads empty, its part unread. Throws
  // AutomationError::damaged for a damaged sheet part, and AutomationError with code
  // kBadIndex for an index past the end.
  std::unique_ptr<SheetCells> loadSheet(std::size_t index) override;
  // The same, reported to `sink` as the part is read.
  void streamSheet(std::size_t index, CellSink& sink) override;
  const StringPool* sharedStrings() const override { return &m_sharedStrings; }

 private:
  // Reads one sheet part into a sink.
  xlsx::SheetPartReader partReader();
  void readWorkbook(const xlsx::PackageLimits& limits);

  xlsx::ZipArchive m_archive;
  xlsx::PackageLimits m_limits;
  WorkbookInfo m_info;
  std::vector<std::string> m_sheetParts;  // by sheet index
  StringPool m_sharedStrings;
};

// Opens `file` as an .xlsb package with these bounds (tests use small ones).
std::unique_ptr<WorkbookSource> openXlsbPackage(FileImage file, const xlsx::PackageLimits& limits);

// openPackage with these bounds: the .xlsx or the .xlsb reader, as the workbook part calls
// for (see xlsx::isBinaryWorkbookPart).
std::unique_ptr<WorkbookSource> openAnyPackage(FileImage file, const xlsx::PackageLimits& limits);

}  // namespace excel::xlsb
