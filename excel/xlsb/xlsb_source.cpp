#include "excel/xlsb/xlsb_source.h"

#include <new>

#include "excel/automation_error.h"
#include "excel/xlsb/xlsb_shared_strings.h"
#include "excel/xlsb/xlsb_sheet.h"
#include "excel/xlsb/xlsb_styles.h"
#include "excel/xlsb/xlsb_workbook.h"
#include "excel/xlsx/format_error.h"
#include "excel/xlsx/package_parts.h"
#include "excel/xlsx/prefetching_source.h"
#include "excel/xlsx/relationships.h"

namespace excel::xlsb {

XlsbSource::XlsbSource(FileImage file, const xlsx::PackageLimits& limits) try
    : m_archive(std::move(file)), m_limits(limits) {
  readWorkbook(limits);
} catch (const xlsx::FormatError& error) {
  throw AutomationError::openFailed(error.what());
} catch (const std::bad_alloc&) {
  throw AutomationError::openFailed("not enough memory to read the workbook");
}

void XlsbSource::readWorkbook(const xlsx::PackageLimits& limits) {
  const auto packageRelationships = xlsx::Relationships::read(m_archive, "", limits.small);
  const std::string workbookPart = xlsx::workbookPartName(packageRelationships, m_archive);
  xlsx::WorkbookPart workbook;
  {
    const auto part = m_archive.openPart(workbookPart, limits.small);
    workbook = readWorkbookBin(*part, workbookPart);
  }
  const auto relationships = xlsx::Relationships::read(m_archive, workbookPart, limits.small);
  m_info.date1904 = workbook.date1904;
  xlsx::listSheets(workbook.sheets, relationships, m_archive, m_info, m_sheetParts);

  xlsx::StylesPart styles = xlsx::defaultStyles();
  const std::string stylesPart = xlsx::optionalPart(relationships, "styles", m_archive, "styles");
  if (!stylesPart.empty()) {
    const auto part = m_archive.openPart(stylesPart, limits.small);
    styles = readStylesBin(*part, stylesPart);
  }
  m_info.styleFormats = std::move(styles.styleFormats);
  m_info.formatCodes = std::move(styles.formatCodes);

  const std::string stringsPart =
      xlsx::optionalPart(relationships, "sharedStrings", m_archive, "shared strings");
  if (!stringsPart.empty()) {
    xlsx::PrefetchingSource part(m_archive.openPart(stringsPart, limits.sharedStrings));
    readSharedStringsBin(part, stringsPart, m_sharedStrings);
    m_sharedStrings.shrinkToFit();
  }
}

xlsx::SheetPartReader XlsbSource::partReader() {
  return [this](const std::string& part, const xlsx::SheetContext& context, CellSink& sink) {
    std::unique_ptr<xlsx::ByteSource> records = m_archive.openPart(part, m_limits.sheet);
    if (m_limits.readAhead) {
      records = std::make_unique<xlsx::PrefetchingSource>(std::move(records));
    }
    xlsx::ProgressSource source(std::move(records), sink);
    readSheetRecords(source, part, context, sink);
  };
}

std::unique_ptr<SheetCells> XlsbSource::loadSheet(std::size_t index) {
  return xlsx::loadPackageSheet(m_info, m_sheetParts, m_sharedStrings, index, partReader());
}

void XlsbSource::streamSheet(std::size_t index, CellSink& sink) {
  xlsx::streamPackageSheet(m_info, m_sheetParts, m_sharedStrings, index, sink, partReader());
}

std::unique_ptr<WorkbookSource> openXlsbPackage(FileImage file, const xlsx::PackageLimits& limits) {
  return std::make_unique<XlsbSource>(std::move(file), limits);
}

std::unique_ptr<WorkbookSource> openAnyPackage(FileImage file, const xlsx::PackageLimits& limits) {
  bool binary = false;
  try {
    xlsx::ZipArchive archive(file);
    const auto relationships = xlsx::Relationships::read(archive, "", limits.small);
    binary = xlsx::isBinaryWorkbookPart(archive, xlsx::workbookPartName(relationships, archive),
                                        limits.small);
  } catch (const xlsx::FormatError&) {
    // The .xlsx reader meets the same damage and reports it.
  } catch (const std::bad_alloc&) {
    throw AutomationError::openFailed("not enough memory to read the workbook");
  }
  if (binary) return openXlsbPackage(std::move(file), limits);
  return xlsx::openXlsxPackage(std::move(file), limits);
}

}  // namespace excel::xlsb

namespace excel {

std::unique_ptr<WorkbookSource> openPackage(FileImage file, bool readAhead) {
  xlsx::PackageLimits limits;
  limits.readAhead = readAhead;
  return xlsb::openAnyPackage(std::move(file), limits);
}

}  // namespace excel
