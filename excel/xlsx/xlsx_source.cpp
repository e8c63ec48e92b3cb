#include "excel/xlsx/xlsx_source.h"

#include <new>
#include <unordered_map>

#include "excel/automation_error.h"
#include "excel/xlsx/format_error.h"
#include "excel/xlsx/prefetching_source.h"
#include "excel/xlsx/relationships.h"
#include "excel/xlsx/xlsx_shared_strings.h"
#include "excel/xlsx/xlsx_sheet.h"
#include "excel/xlsx/xlsx_styles.h"
#include "excel/xlsx/xlsx_workbook.h"

namespace excel::xlsx {
namespace {

std::optional<SheetKind> sheetKind(std::string_view relationshipType) {
  if (relationshipType == "worksheet") return SheetKind::Worksheet;
  if (relationshipType == "chartsheet") return SheetKind::Chart;
  if (relationshipType == "dialogsheet") return SheetKind::Dialog;
  if (relationshipType == "macrosheet" || relationshipType == "xlMacrosheet" ||
      relationshipType == "xlIntlMacrosheet") {
    return SheetKind::Macro;
  }
  return std::nullopt;
}

// The part a workbook-level relationship of `type` leads to, or "" when there is none.
// A relationship to a part the package lacks is damage.
std::string optionalPart(const Relationships& relationships, std::string_view type,
                         const ZipArchive& archive, std::string_view what) {
  const Relationship* relationship = relationships.firstOfType(type);
  if (relationship == nullptr) return {};
  if (relationship->target.empty() || !archive.contains(relationship->target)) {
    throw FormatError("the " + std::string(what) + " part " + relationship->target + " is missing");
  }
  return relationship->target;
}

}  // namespace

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
  const Relationship* office = packageRelationships.firstOfType("officeDocument");
  if (office == nullptr || office->target.empty()) {
    throw FormatError("the package has no workbook part");
  }
  const std::string workbookPart = office->target;
  if (!m_archive.contains(workbookPart)) {
    throw FormatError("the workbook part " + workbookPart + " is missing");
  }
  WorkbookPart workbook = readWorkbookPart(opener(workbookPart, limits.small, false), workbookPart);
  const Relationships relationships = Relationships::read(m_archive, workbookPart, limits.small);

  m_info.date1904 = workbook.date1904;
  // Two sheets on one part would let a small file make the reader inflate the same part
  // over and over; no workbook writer does it.
  std::unordered_map<std::uint64_t, std::string> sheetOfEntry;
  for (WorkbookSheetEntry& entry : workbook.sheets) {
    const Relationship* relationship = relationships.byId(entry.relationshipId);
    if (relationship == nullptr) {
      throw FormatError("sheet '" + entry.name + "' refers to relationship '" +
                        entry.relationshipId + "', which the workbook does not define");
    }
    const auto kind = sheetKind(relationship->type);
    if (!kind) {
      throw FormatError("sheet '" + entry.name + "' is of an unknown kind ('" + relationship->type +
                        "')");
    }
    if (relationship->target.empty()) {
      throw FormatError("sheet '" + entry.name + "' lies outside the package");
    }
    if (const auto index = m_archive.find(relationship->target)) {
      const auto [it, added] = sheetOfEntry.emplace(*index, entry.name);
      if (!added) {
        throw FormatError("sheets '" + it->second + "' and '" + entry.name + "' share the part " +
                          relationship->target);
      }
    }
    m_info.sheets.push_back({std::move(entry.name), *kind, entry.visibility});
    m_sheetParts.push_back(relationship->target);
  }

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

std::unique_ptr<SheetCells> XlsxSource::loadSheet(std::size_t index) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex, "sheet index " + std::to_string(index) +
                                         " out of range (the workbook has " +
                                         std::to_string(m_info.sheets.size()) + " sheets)");
  }
  const SheetInfo& sheet = m_info.sheets[index];
  if (sheet.kind == SheetKind::Chart) {
    auto cells = std::make_unique<SheetCells>(&m_sharedStrings);
    cells->finish();
    return cells;
  }
  const std::string& part = m_sheetParts[index];
  const std::string where = " in sheet '" + sheet.name + "'";
  try {
    const SheetContext context{sheet.name, &m_sharedStrings, m_info.styleFormats.size(),
                               m_info.date1904};
    return readSheetPart(opener(part, m_limits.sheet, true), part, context);
  } catch (const FormatError& error) {
    throw AutomationError::damaged(error.what() + where);
  } catch (const std::bad_alloc&) {
    throw AutomationError::damaged("not enough memory to read the cells" + where);
  }
}

std::unique_ptr<WorkbookSource> openXlsxPackage(FileImage file, const PackageLimits& limits) {
  return std::make_unique<XlsxSource>(std::move(file), limits);
}

}  // namespace excel::xlsx

namespace excel {

std::unique_ptr<WorkbookSource> openXlsx(FileImage file) {
  return xlsx::openXlsxPackage(std::move(file), xlsx::PackageLimits{});
}

std::unique_ptr<WorkbookSource> openPackage(FileImage file) { return openXlsx(std::move(file)); }

}  // namespace excel
