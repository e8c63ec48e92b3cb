#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xlsx/byte_source.h"
#include "excel/xlsx/xml_stream.h"

namespace excel::xlsx {

// A fast reader for the plain XML that workbook parts are written in: UTF-8, elements,
// attributes, character data, the five predefined entities and character references. It
// reports the events expat would report, several times faster than expat, and declines
// every document it does not fully understand or that is not well-formed (comments, CDATA,
// processing instructions, DOCTYPE, other encodings, non-ASCII names, raw CR, '>' in text,
// any malformation, the bounds of parseXml): the caller then reads the part again with
// expat, which is the authority on everything the scanner declines. One use per object;
// one thread.
class XmlScanner {
 public:
  XmlScanner(ByteSource& source, XmlHandler& handler);
  ~XmlScanner();
  XmlScanner(const XmlScanner&) = delete;
  XmlScanner& operator=(const XmlScanner&) = delete;

  // Reads the whole document. Returns true when it was read and reported completely,
  // false when the scanner declined (the handler may have had some events). Rethrows
  // whatever the source or the handler throws.
  bool run();

 private:
  struct Declined {};
  [[noreturn]] static void decline() { throw Declined{}; }

  bool refill();
  void ensure(std::size_t bytes);
  void readDeclaration();
  void readMarkup();
  std::size_t tagEnd(std::size_t from);
  void readStartTag();
  bool scanStartTag(std::size_t& nameEnd, std::size_t& tagEnd);
  void readEndTag();
  void readText();
  std::size_t decodeReference(std::size_t at, char* out, std::size_t& written);
  std::size_t validUtf8(std::size_t at) const;
  std::size_t readAttributeValue(std::size_t begin, std::size_t end);

  ByteSource& m_source;
  XmlHandler& m_handler;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_capacity = 0;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  std::size_t m_openToken = 0;            // raw bytes since the last '>', as parseXml bounds them
  std::string m_names;                    // the open elements' names, back to back
  std::vector<std::size_t> m_nameStarts;  // where each open element's name starts
  struct AttributeSpan {
    std::size_t nameBegin, nameEnd, valueBegin, valueEnd;
    bool plain;  // the value needs no decoding
  };
  std::vector<AttributeSpan> m_spans;  // of the start tag being read
  std::vector<const char*> m_attributes;
  bool m_rootSeen = false;
};

}  // namespace excel::xlsx
