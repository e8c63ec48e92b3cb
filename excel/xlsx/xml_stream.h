#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "excel/xlsx/byte_source.h"

namespace excel::xlsx {

// Receives the events of one XML part. Element and attribute names arrive as local names:
// a prefix ("x:c", "r:id") is dropped, so that prefixed, transitional and Strict documents
// read alike. Attributes are expat's array: name, value, name, value, ..., nullptr.
// Handlers may throw; the exception stops the parse and reaches parseXml's caller.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Forgets every event so far: the part is about to be read again from its start.
  virtual void restart() = 0;
  virtual void startElement(std::string_view name, const char** attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  virtual void characters(std::string_view text) = 0;
};

// Bounds parseXml applies to any part.
inline constexpr int kMaxXmlDepth = 256;
// No markup token in a workbook comes anywhere near this (a cell's text is at most 32,767
// characters); expat would otherwise buffer a token of any length whole.
inline constexpr std::size_t kMaxXmlTokenBytes = std::size_t{16} << 20;

// Opens a fresh stream over one part's bytes, from the start, each time it is called.
using PartOpener = std::function<std::unique_ptr<ByteSource>()>;

// Reads the XML part that `open` yields and reports it to `handler`: first with the fast
// XmlScanner and, when that declines the document, once more from the start with expat
// (handler.restart() in between), so that expat decides every case the scanner leaves.
// Throws FormatError naming `partName` for malformed XML, a DOCTYPE or entity declaration
// (which no workbook part contains and which would open the door to entity expansion),
// nesting deeper than kMaxXmlDepth and runs of kMaxXmlTokenBytes without a '>'; rethrows
// whatever the source or the handler throws. Runs on the calling thread.
void parseXml(const PartOpener& open, XmlHandler& handler, std::string_view partName);

// The same with expat alone, over a stream already open.
void parseXmlWithExpat(ByteSource& source, XmlHandler& handler, std::string_view partName);

// Follows the bytes since the last '>' across the chunks of a stream: `openToken` holds the
// count before `bytes` and after them. False once a run without '>' passes
// kMaxXmlTokenBytes.
bool trackOpenToken(std::size_t& openToken, const char* bytes, std::size_t size);

// The local part of a qualified name: "x:row" -> "row".
inline std::string_view localName(std::string_view name) {
  // Names are a few bytes long: a plain loop beats a call to memchr.
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':') return name.substr(i + 1);
  }
  return name;
}

// The value of the attribute whose local name is `name`, or nullptr.
const char* findAttribute(const char** attributes, std::string_view name);

}  // namespace excel::xlsx
