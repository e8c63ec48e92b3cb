#include "excel/xlsx/xlsx_source.h"

#include <new>

#include "excel/automation_error.h"
#include "excel/xlsx/format_error.h"
#include "excel/xlsx/package_parts.h"
#include "excel/xlsx/prefetching_source.h"
#include "excel/xlsx/relationships.h"
#include "excel/xlsx/xlsx_shared_strings.h"
#include "excel/xlsx/xlsx_sheet.h"
#include "excel/xlsx/xlsx_styles.h"
#include "excel/xlsx/xlsx_workbook.h"

namespace excel::xlsx {

XlsxSource::XlsxSource(FileImage file, const PackageLimits& limits) try
    : m_archive(std::move(file)), m_limits(limits) {
  readWorkbook(limits);
} catch (const FormatError& error) {
  throw AutomationError::openFailed(error.what());
} catch (const std::bad_alloc&) {
  throw AutomationError::openFailed("not enough memory to read the workbook");
}

void XlsxSource::readWorkbook(const PackageLimits& limits) {
  const Relationships packageRelationships = Relationships::read(m_archive, "", limits.small);
  const std::string workbookPart = workbookPartName(packageRelationships, m_archive);
  WorkbookPart workbook = readWorkbookPart(opener(workbookPart, limits.small, false), workbookPart);
  const Relationships relationships = Relationships::read(m_archive, workbookPart, limits.small);

  m_info.date1904 = workbook.date1904;
  listSheets(workbook.sheets, relationships, m_archive, m_info, m_sheetParts);

  StylesPart styles = defaultStyles();
  const std::string stylesPart = optionalPart(relationships, "styles", m_archive, "styles");
  if (!stylesPart.empty()) {
    styles = readStylesPart(opener(stylesPart, limits.small, false), stylesPart);
  }
  m_info.styleFormats = std::move(styles.styleFormats);
  m_info.formatCodes = std::move(styles.formatCodes);

  const std::string stringsPart =
      optionalPart(relationships, "sharedStrings", m_archive, "shared strings");
  if (!stringsPart.empty()) {
    readSharedStringsPart(opener(stringsPart, limits.sharedStrings, true), stringsPart,
                          m_sharedStrings);
    m_sharedStrings.shrinkToFit();
  }
}

PartOpener XlsxSource::opener(const std::string& part, const PartLimits& limits, bool readAhead) {
  if (!readAhead) return [this, part, limits] { return m_archive.openPart(part, limits); };
  return [this, part, limits]() -> std::unique_ptr<ByteSource> {
    return std::make_unique<PrefetchingSource>(m_archive.openPart(part, limits));
  };
}

SheetPartReader XlsxSource::partReader() {
  return [this](const std::string& part, const SheetContext& context, CellSink& sink) {
    readSheetPart(opener(part, m_limits.sheet, m_limits.readAhead), part, context, sink);
  };
}

std::unique_ptr<SheetCells> XlsxSource::loadSheet(std::size_t index) {
  return loadPackageSheet(m_info, m_sheetParts, m_sharedStrings, index, partReader());
}

void XlsxSource::streamSheet(std::size_t index, CellSink& sink) {
  streamPackageSheet(m_info, m_sheetParts, m_sharedStrings, index, sink, partReader());
}

std::unique_ptr<WorkbookSource> openXlsxPackage(FileImage file, const PackageLimits& limits) {
  return std::make_unique<XlsxSource>(std::move(file), limits);
}

}  // namespace excel::xlsx

namespace excel {

std::unique_ptr<WorkbookSource> openXlsx(FileImage file) {
  return xlsx::openXlsxPackage(std::move(file), xlsx::PackageLimits{});
}

}  // namespace excel
