#include "excel/xlsx/rich_text.h"

#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/xml_text.h"

namespace excel::xlsx {
namespace {

// xml:space on this element, or `inherited` when it has none.
bool preserves(const char** attributes, bool inherited) {
  const char* space = findAttribute(attributes, "space");
  if (space == nullptr) return inherited;
  return std::string_view(space) == "preserve";
}

}  // namespace

void RichText::begin(const char** attributes) {
  m_text.clear();
  m_run.clear();
  m_depth = 0;
  m_phoneticDepth = 0;
  m_runDepth = 0;
  m_inText = false;
  m_itemPreserve = preserves(attributes, false);
}

void RichText::startElement(std::string_view name, const char** attributes) {
  ++m_depth;
  if (m_phoneticDepth != 0 || m_inText) return;
  if (name == "rPh") {
    m_phoneticDepth = m_depth;
  } else if (name == "r" && m_depth == 1) {
    m_runDepth = m_depth;
    m_runPreserve = preserves(attributes, m_itemPreserve);
  } else if (name == "t" && (m_depth == 1 || (m_runDepth != 0 && m_depth == m_runDepth + 1))) {
    m_inText = true;
    m_textPreserve = preserves(attributes, m_runDepth != 0 ? m_runPreserve : m_itemPreserve);
    m_run.clear();
  }
}

void RichText::endElement(std::string_view) {
  if (m_inText && m_depth == (m_runDepth != 0 ? m_runDepth + 1 : 1)) {
    m_inText = false;
    if (!m_textPreserve) {
      const std::string_view trimmed = trimXmlSpace(m_run);
      const auto lead = static_cast<std::size_t>(trimmed.data() - m_run.data());
      m_run.resize(lead + trimmed.size());
      m_run.erase(0, lead);
    }
    decodeEscapes(m_run);
    m_text.append(m_run);
  } else if (m_depth == m_phoneticDepth) {
    m_phoneticDepth = 0;
  } else if (m_depth == m_runDepth) {
    m_runDepth = 0;
  }
  --m_depth;
}

}  // namespace excel::xlsx
