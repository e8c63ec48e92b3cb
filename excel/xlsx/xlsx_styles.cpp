#include "excel/xlsx/xlsx_styles.h"

#include <vector>

#include "excel/xlsx/format_error.h"
#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/xml_text.h"

namespace excel::xlsx {
namespace {

std::uint32_t formatId(const char* text, std::string_view where) {
  if (text == nullptr) return 0;
  const auto id = parseSmallUnsigned(text);
  if (!id) {
    throw FormatError("number format id '" + std::string(text) + "' of " + std::string(where) +
                      " in the styles part is not a number");
  }
  return *id;
}

class StylesHandler : public XmlHandler {
 public:
  explicit StylesHandler(StylesPart& result) : m_result(result) {}

  void restart() override {
    m_result = StylesPart();
    m_depth = 0;
    m_section = Section::Other;
    m_wrappers.clear();
    m_skipDepth = 0;
  }

  void startElement(std::string_view name, const char** attributes) override {
    // Markup-compatibility blocks: a Choice needs an extension this reader does not know, so
    // its Fallback stands in place of the whole block, as if its children were written there.
    if (m_skipDepth > 0) {
      ++m_skipDepth;
      return;
    }
    if (name == "AlternateContent" || name == "Fallback") {
      m_wrappers.push_back(m_depth);
      return;
    }
    if (name == "Choice" && !m_wrappers.empty() && m_wrappers.back() == m_depth) {
      m_skipDepth = 1;
      return;
    }
    ++m_depth;
    if (m_depth == 2) {
      m_section = name == "numFmts"   ? Section::NumberFormats
                  : name == "cellXfs" ? Section::CellFormats
                                      : Section::Other;
    } else if (m_depth == 3 && m_section == Section::NumberFormats && name == "numFmt") {
      const char* id = findAttribute(attributes, "numFmtId");
      if (id == nullptr) throw FormatError("a number format in the styles part has no id");
      const char* code = findAttribute(attributes, "formatCode");
      if (code == nullptr) return;
      std::string decoded(code);
      decodeEscapes(decoded);
      m_result.formatCodes.insert_or_assign(formatId(id, "a number format"), std::move(decoded));
    } else if (m_depth == 3 && m_section == Section::CellFormats && name == "xf") {
      const std::uint32_t id = formatId(findAttribute(attributes, "numFmtId"), "a cell format");
      if (m_result.styleFormats.size() < kMaxCellFormats) m_result.styleFormats.push_back(id);
    }
  }

  void endElement(std::string_view name) override {
    if (m_skipDepth > 0) {
      --m_skipDepth;
      return;
    }
    if ((name == "AlternateContent" || name == "Fallback") && !m_wrappers.empty() &&
        m_wrappers.back() == m_depth) {
      m_wrappers.pop_back();
      return;
    }
    if (m_depth == 2) m_section = Section::Other;
    --m_depth;
  }

  void characters(std::string_view) override {}

 private:
  enum class Section { Other, NumberFormats, CellFormats };
  StylesPart& m_result;
  int m_depth = 0;
  Section m_section = Section::Other;
  // The depth at which each open AlternateContent or Fallback element stands.
  std::vector<int> m_wrappers;
  // Inside a Choice: how many elements deep.
  int m_skipDepth = 0;
};

}  // namespace

StylesPart defaultStyles() {
  StylesPart styles;
  styles.styleFormats.push_back(0);
  return styles;
}

StylesPart readStylesPart(const PartOpener& open, std::string_view partName) {
  StylesPart result;
  StylesHandler handler(result);
  parseXml(open, handler, partName);
  if (result.styleFormats.empty()) result.styleFormats.push_back(0);
  return result;
}

}  // namespace excel::xlsx
