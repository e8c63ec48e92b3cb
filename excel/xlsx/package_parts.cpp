#include "excel/xlsx/package_parts.h"

#include <new>
#include <unordered_map>

#include "excel/automation_error.h"
#include "excel/xlsx/format_error.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {
namespace {

constexpr std::string_view kBinaryWorkbookType =
    "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
// The XML workbook's content types: .xlsx, .xlsm, .xltx, .xltm and their add-in cousins all
// end so.
constexpr std::string_view kXmlWorkbookSuffix = ".main+xml";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Finds the content type [Content_Types].xml gives one part: its Override, else the Default
// for its extension.
class ContentTypesHandler : public XmlHandler {
 public:
  explicit ContentTypesHandler(std::string_view part) : m_part(part) {
    const std::size_t dot = part.rfind('.');
    const std::size_t slash = part.rfind('/');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
      m_extension = part.substr(dot + 1);
    }
  }

  void restart() override {
    m_override.clear();
    m_default.clear();
  }
  void startElement(std::string_view name, const char** attributes) override {
    const char* type = findAttribute(attributes, "ContentType");
    if (type == nullptr) return;
    if (name == "Override") {
      const char* partName = findAttribute(attributes, "PartName");
      if (partName == nullptr) return;
      std::string_view path(partName);
      while (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
      if (equalsIgnoringCase(path, m_part)) m_override = type;
    } else if (name == "Default") {
      const char* extension = findAttribute(attributes, "Extension");
      if (extension != nullptr && !m_extension.empty() &&
          equalsIgnoringCase(extension, m_extension)) {
        m_default = type;
      }
    }
  }
  void endElement(std::string_view) override {}
  void characters(std::string_view) override {}

  const std::string& contentType() const { return m_override.empty() ? m_default : m_override; }

 private:
  std::string_view m_part;
  std::string_view m_extension;
  std::string m_override;
  std::string m_default;
};

}  // namespace

std::string workbookPartName(const Relationships& packageRelationships, const ZipArchive& archive) {
  const Relationship* office = packageRelationships.firstOfType("officeDocument");
  if (office == nullptr || office->target.empty()) {
    throw FormatError("the package has no workbook part");
  }
  if (!archive.contains(office->target)) {
    throw FormatError("the workbook part " + office->target + " is missing");
  }
  return office->target;
}

bool isBinaryWorkbookPart(ZipArchive& archive, std::string_view workbookPart,
                          const PartLimits& limits) {
  constexpr std::string_view kTypesPart = "[Content_Types].xml";
  if (archive.contains(kTypesPart)) {
    ContentTypesHandler handler(workbookPart);
    try {
      parseXml([&] { return archive.openPart(kTypesPart, limits); }, handler, kTypesPart);
      const std::string_view type = handler.contentType();
      if (equalsIgnoringCase(type, kBinaryWorkbookType)) return true;
      if (endsWithIgnoringCase(type, kXmlWorkbookSuffix)) return false;
    } catch (const FormatError&) {
      // The readers never needed this part; a damaged one leaves the decision to the name.
    }
  }
  return endsWithIgnoringCase(workbookPart, ".bin");
}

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

std::string optionalPart(const Relationships& relationships, std::string_view type,
                         const ZipArchive& archive, std::string_view what) {
  const Relationship* relationship = relationships.firstOfType(type);
  if (relationship == nullptr) return {};
  if (relationship->target.empty() || !archive.contains(relationship->target)) {
    throw FormatError("the " + std::string(what) + " part " + relationship->target + " is missing");
  }
  return relationship->target;
}

void listSheets(std::vector<WorkbookSheetEntry>& entries, const Relationships& relationships,
                const ZipArchive& archive, WorkbookInfo& info, std::vector<std::string>& parts) {
  // Two sheets on one part would let a small file make the reader inflate the same part
  // over and over; no workbook writer does it.
  std::unordered_map<std::uint64_t, std::string> sheetOfEntry;
  for (WorkbookSheetEntry& entry : entries) {
    if (entry.relationshipId.empty()) continue;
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
    if (const auto index = archive.find(relationship->target)) {
      const auto [it, added] = sheetOfEntry.emplace(*index, entry.name);
      if (!added) {
        throw FormatError("sheets '" + it->second + "' and '" + entry.name + "' share the part " +
                          relationship->target);
      }
    }
    info.sheets.push_back({std::move(entry.name), *kind, entry.visibility});
    parts.push_back(relationship->target);
  }
  if (info.sheets.empty()) throw FormatError("the workbook lists no sheets");
}

namespace {

std::string inSheet(const WorkbookInfo& info, std::size_t index) {
  return " in sheet '" + info.sheets[index].name + "'";
}

}  // namespace

void streamPackageSheet(const WorkbookInfo& info, const std::vector<std::string>& parts,
                        const StringPool& sharedStrings, std::size_t index, CellSink& sink,
                        const SheetPartReader& read) {
  if (index >= info.sheets.size()) {
    throw AutomationError(kBadIndex, "sheet index " + std::to_string(index) +
                                         " out of range (the workbook has " +
                                         std::to_string(info.sheets.size()) + " sheets)");
  }
  const SheetInfo& sheet = info.sheets[index];
  if (sheet.kind == SheetKind::Chart) return;
  try {
    const SheetContext context{sheet.name, &sharedStrings, info.styleFormats.size(), info.date1904};
    read(parts[index], context, sink);
  } catch (const FormatError& error) {
    throw AutomationError::damaged(error.what() + inSheet(info, index));
  } catch (const std::bad_alloc&) {
    throw AutomationError::damaged("not enough memory to read the cells" + inSheet(info, index));
  }
}

std::unique_ptr<SheetCells> loadPackageSheet(const WorkbookInfo& info,
                                             const std::vector<std::string>& parts,
                                             const StringPool& sharedStrings, std::size_t index,
                                             const SheetPartReader& read) {
  auto cells = std::make_unique<SheetCells>(&sharedStrings);
  SheetCellsSink sink(*cells);
  streamPackageSheet(info, parts, sharedStrings, index, sink, read);
  try {
    cells->finish();
  } catch (const std::bad_alloc&) {
    throw AutomationError::damaged("not enough memory to read the cells" + inSheet(info, index));
  }
  return cells;
}

}  // namespace excel::xlsx
