#include "excel/xlsx/xml_stream.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "excel/xlsx/format_error.h"
#include "excel/xlsx/xml_scanner.h"

namespace excel::xlsx {
namespace {

// Large enough that expat's per-call overhead vanishes, small enough to stay in cache.
constexpr int kChunkBytes = 256 * 1024;

struct ParseState {
  XML_Parser parser;
  XmlHandler* handler;
  std::string_view partName;
  int depth = 0;
  std::exception_ptr failure;
};

// Expat is C: nothing may unwind through it. A failure is kept and the parser stopped;
// expat may still deliver a few events afterwards, which are ignored.
void stopWith(ParseState& state, std::exception_ptr failure) {
  if (state.failure) return;
  state.failure = std::move(failure);
  XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failure) return;
  if (++state.depth > kMaxXmlDepth) {
    stopWith(state, std::make_exception_ptr(FormatError("part " + std::string(state.partName) +
                                                        " nests elements deeper than " +
                                                        std::to_string(kMaxXmlDepth) + " levels")));
    return;
  }
  try {
    state.handler->startElement(localName(name), attributes);
  } catch (...) {
    stopWith(state, std::current_exception());
  }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failure) return;
  --state.depth;
  try {
    state.handler->endElement(localName(name));
  } catch (...) {
    stopWith(state, std::current_exception());
  }
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.failure) return;
  try {
    state.handler->characters(std::string_view(text, static_cast<std::size_t>(length)));
  } catch (...) {
    stopWith(state, std::current_exception());
  }
}

void refuseDeclarations(ParseState& state) {
  stopWith(state, std::make_exception_ptr(FormatError(
                      "part " + std::string(state.partName) +
                      " contains a DOCTYPE or entity declaration, which workbooks never have")));
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  refuseDeclarations(*static_cast<ParseState*>(data));
}

void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*) {
  refuseDeclarations(*static_cast<ParseState*>(data));
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

}  // namespace

bool trackOpenToken(std::size_t& openToken, const char* bytes, std::size_t size) {
  const void* firstClose = std::memchr(bytes, '>', size);
  if (firstClose == nullptr) {
    openToken += size;
    return openToken <= kMaxXmlTokenBytes;
  }
  if (openToken + static_cast<std::size_t>(static_cast<const char*>(firstClose) - bytes) >
      kMaxXmlTokenBytes) {
    return false;
  }
  const void* lastClose = memrchr(bytes, '>', size);
  openToken = size - 1 - static_cast<std::size_t>(static_cast<const char*>(lastClose) - bytes);
  return true;
}

const char* findAttribute(const char** attributes, std::string_view name) {
  for (; *attributes != nullptr; attributes += 2) {
    if (localName(attributes[0]) == name) return attributes[1];
  }
  return nullptr;
}

void parseXmlWithExpat(ByteSource& source, XmlHandler& handler, std::string_view partName) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  ParseState state{parser.get(), &handler, partName, 0, {}};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onCharacters);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  XML_SetEntityDeclHandler(parser.get(), onEntityDeclaration);

  // Bytes since the last '>': a token still open after kMaxXmlTokenBytes is refused before
  // expat buffers it whole.
  std::size_t openToken = 0;
  for (;;) {
    auto* buffer = static_cast<char*>(XML_GetBuffer(parser.get(), kChunkBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    const std::size_t n = source.read(buffer, kChunkBytes);
    if (!trackOpenToken(openToken, buffer, n)) {
      throw FormatError("part " + std::string(partName) + " runs on for more than " +
                        std::to_string(kMaxXmlTokenBytes >> 20) + " MiB without a '>'");
    }
    const bool last = n == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), last) == XML_STATUS_ERROR) {
      if (state.failure) std::rethrow_exception(state.failure);
      throw FormatError("part " + std::string(partName) + " is not well-formed XML (line " +
                        std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                        std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    }
    if (last) break;
  }
}

void parseXml(const PartOpener& open, XmlHandler& handler, std::string_view partName) {
  {
    const auto source = open();
    if (XmlScanner(*source, handler).run()) return;
  }
  handler.restart();
  const auto source = open();
  parseXmlWithExpat(*source, handler, partName);
}

}  // namespace excel::xlsx
