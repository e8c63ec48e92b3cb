#include "excel/xlsx/xlsx_workbook.h"

#include "excel/xlsx/format_error.h"
#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/xml_text.h"

namespace excel::xlsx {
namespace {

SheetVisibility visibilityOf(const char* state) {
  if (state == nullptr) return SheetVisibility::Visible;
  const std::string_view value(state);
  if (value == "hidden") return SheetVisibility::Hidden;
  if (value == "veryHidden") return SheetVisibility::VeryHidden;
  return SheetVisibility::Visible;
}

class WorkbookHandler : public XmlHandler {
 public:
  WorkbookHandler(WorkbookPart& result, std::string_view partName)
      : m_result(result), m_partName(partName) {}

  void restart() override {
    m_result = WorkbookPart();
    m_depth = 0;
    m_inSheets = false;
  }

  void startElement(std::string_view name, const char** attributes) override {
    ++m_depth;
    if (m_depth == 1) {
      if (name != "workbook") {
        throw FormatError("part " + std::string(m_partName) + " is not a workbook (its root is <" +
                          std::string(name) + ">)");
      }
      return;
    }
    if (m_depth == 2 && name == "sheets") {
      m_inSheets = true;
    } else if (m_depth == 2 && name == "workbookPr") {
      const char* date1904 = findAttribute(attributes, "date1904");
      m_result.date1904 = date1904 != nullptr && parseXmlBoolean(date1904).value_or(false);
    } else if (m_depth == 3 && m_inSheets && name == "sheet") {
      addSheet(attributes);
    }
  }

  void endElement(std::string_view) override {
    if (m_depth == 2) m_inSheets = false;
    --m_depth;
  }

  void characters(std::string_view) override {}

 private:
  void addSheet(const char** attributes) {
    const std::string position = std::to_string(m_result.sheets.size() + 1);
    const char* name = findAttribute(attributes, "name");
    if (name == nullptr || *name == '\0') {
      throw FormatError("sheet " + position + " of the workbook has no name");
    }
    const char* id = findAttribute(attributes, "id");
    // An empty id is kept: listSheets leaves such an entry out.
    if (id == nullptr) {
      throw FormatError("sheet '" + std::string(name) + "' has no relationship id");
    }
    WorkbookSheetEntry entry;
    entry.name = name;
    decodeEscapes(entry.name);
    entry.visibility = visibilityOf(findAttribute(attributes, "state"));
    entry.relationshipId = id;
    m_result.sheets.push_back(std::move(entry));
  }

  WorkbookPart& m_result;
  std::string_view m_partName;
  int m_depth = 0;
  bool m_inSheets = false;
};

}  // namespace

WorkbookPart readWorkbookPart(const PartOpener& open, std::string_view partName) {
  WorkbookPart result;
  WorkbookHandler handler(result, partName);
  parseXml(open, handler, partName);
  return result;
}

}  // namespace excel::xlsx
