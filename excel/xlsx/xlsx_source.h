#pragma once

#include <memory>
#include <string>
#include <vector>

#include "excel/string_pool.h"
#include "excel/workbook_source.h"
#include "excel/xlsx/package_parts.h"
#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/zip_archive.h"

namespace excel::xlsx {

// The inflation bounds an open package applies, by kind of part.
struct PackageLimits {
  PartLimits sheet = kSheetPartLimits;
  PartLimits sharedStrings = kSharedStringsPartLimits;
  PartLimits small = kSmallPartLimits;
  // Whether sheet parts are inflated ahead on a thread of their own (OpenOptions::readAhead).
  bool readAhead = true;
};

// An open .xlsx/.xlsm/.xltx/.xltm package: the workbook-level parts (relationships,
// workbook, styles, shared strings) are read when it is made, each sheet part when it is
// loaded. Owns the file image and the shared strings that loaded sheets refer to, so it must
// outlive them. One thread at a time; loadSheet inflates the part on a worker thread of its
// own, which has ended when it returns.
class XlsxSource : public WorkbookSource {
 public:
  // Reads the workbook-level parts of `file`. Throws AutomationError::openFailed with the
  // reason when `file` is not such a package or those parts are damaged.
  XlsxSource(FileImage file, const PackageLimits& limits);

  const WorkbookInfo& info() const override { return m_info; }
  // A chart sheet has no cells: it loads empty. Throws AutomationError::damaged for a
  // damaged sheet part, and AutomationError with code kBadIndex for an index past the end.
  std::unique_ptr<SheetCells> loadSheet(std::size_t index) override;
  // The same, reported to `sink` as the part is read.
  void streamSheet(std::size_t index, CellSink& sink) override;
  const StringPool* sharedStrings() const override { return &m_sharedStrings; }

 private:
  // Reads one sheet part into a sink.
  SheetPartReader partReader();
  void readWorkbook(const PackageLimits& limits);
  // Opens `part` under `limits`; `readAhead` inflates it on a second thread (big parts).
  PartOpener opener(const std::string& part, const PartLimits& limits, bool readAhead);

  ZipArchive m_archive;
  PackageLimits m_limits;
  WorkbookInfo m_info;
  std::vector<std::string> m_sheetParts;  // by sheet index
  StringPool m_sharedStrings;
};

// openXlsx with other bounds than the defaults (tests use small ones).
std::unique_ptr<WorkbookSource> openXlsxPackage(FileImage file, const PackageLimits& limits);

}  // namespace excel::xlsx
