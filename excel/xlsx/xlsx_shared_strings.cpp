#include "excel/xlsx/xlsx_shared_strings.h"

#include "excel/xlsx/rich_text.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {
namespace {

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(StringPool& pool) : m_pool(pool) {}

  void restart() override {
    m_pool = StringPool();
    m_depth = 0;
    m_inItem = false;
  }

  void startElement(std::string_view name, const char** attributes) override {
    ++m_depth;
    if (m_inItem) {
      m_item.startElement(name, attributes);
    } else if (m_depth == 2 && name == "si") {
      m_inItem = true;
      m_item.begin(attributes);
    }
  }

  void endElement(std::string_view name) override {
    if (m_inItem) {
      if (m_depth == 2) {
        m_pool.add(m_item.text());
        m_inItem = false;
      } else {
        m_item.endElement(name);
      }
    }
    --m_depth;
  }

  void characters(std::string_view text) override {
    if (m_inItem) m_item.characters(text);
  }

 private:
  StringPool& m_pool;
  RichText m_item;
  int m_depth = 0;
  bool m_inItem = false;
};

}  // namespace

void readSharedStringsPart(const PartOpener& open, std::string_view partName, StringPool& pool) {
  SharedStringsHandler handler(pool);
  parseXml(open, handler, partName);
}

}  // namespace excel::xlsx
