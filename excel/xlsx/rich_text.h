#pragma once

#include <string>
#include <string_view>

namespace excel::xlsx {

// Collects the text of one string item: a shared string (<si>) or an inline string (<is>),
// written either as one <t> or as rich text runs <r><t>. Phonetic runs (<rPh>) are reading
// aids, not part of the text, and are skipped. A <t> without xml:space="preserve" (on
// itself or an enclosing <r>, <si> or <is>) loses its leading and trailing white space;
// the _xHHHH_ escapes are decoded. The owner feeds it the events of one item at a time;
// one thread.
class RichText {
 public:
  // At the item's own start tag: forgets the previous item.
  void begin(const char** attributes);
  // The events inside the item (local names, as XmlHandler gives them).
  void startElement(std::string_view name, const char** attributes);
  void endElement(std::string_view name);
  void characters(std::string_view text) {
    if (m_inText) m_run.append(text);
  }
  // The item's text so far; complete once the item's end tag has been seen.
  const std::string& text() const { return m_text; }
  // Bytes collected so far, for callers that bound a string's size.
  std::size_t size() const { return m_text.size() + m_run.size(); }

 private:
  std::string m_text;
  std::string m_run;        // the current <t>, before trimming and decoding
  int m_depth = 0;          // below the item element
  int m_phoneticDepth = 0;  // depth of the open <rPh>, 0 when none
  int m_runDepth = 0;       // depth of the open <r>, 0 when none
  bool m_inText = false;
  bool m_itemPreserve = false;
  bool m_runPreserve = false;
  bool m_textPreserve = false;
};

}  // namespace excel::xlsx
