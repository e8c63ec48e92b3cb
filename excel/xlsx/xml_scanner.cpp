#include "excel/xlsx/xml_scanner.h"

#include <strings.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "convert/utf8.h"

namespace excel::xlsx {
namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kNeedMore = SIZE_MAX;

enum ByteClass : std::uint8_t {
  kPlain = 0,    // stands for itself in text and attribute values
  kSpecial = 1,  // needs a closer look: markup, references, controls, CR, non-ASCII
};

constexpr std::array<std::uint8_t, 256> makeTextClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool control = c < 0x20 && c != '\t' && c != '\n';
    classes[static_cast<std::size_t>(c)] =
        control || c >= 0x80 || c == '<' || c == '&' || c == '>' ? kSpecial : kPlain;
  }
  return classes;
}
constexpr auto kTextClasses = makeTextClasses();

// In attribute values white space is special too: it is read as a space.
constexpr std::array<std::uint8_t, 256> makeValueClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    classes[static_cast<std::size_t>(c)] =
        c < 0x20 || c >= 0x80 || c == '<' || c == '&' ? kSpecial : kPlain;
  }
  return classes;
}
constexpr auto kValueClasses = makeValueClasses();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Length of the valid UTF-8 sequence at p (of which `available` bytes are at hand), 0 when
// it is malformed or a character XML excludes (U+FFFE, U+FFFF), kNeedMore when it is cut
// short. Expat's rules, so that the scanner never accepts what expat refuses.
std::size_t utf8Length(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length) return kNeedMore;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  if (lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
  return length;
}

bool isXmlCharacter(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference at p ("&amp;", "&#65;", "&#x41;"): its length with the ';', 0 when it is
// not one XML allows without a DTD, kNeedMore when `available` bytes cannot tell.
std::size_t parseReference(const char* p, std::size_t available, char32_t& codePoint) {
  constexpr std::size_t kLongest = 12;  // "&#x0010FFFF;"
  const void* semicolon = std::memchr(p, ';', std::min(available, kLongest));
  if (semicolon == nullptr) return available < kLongest ? kNeedMore : 0;
  const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(semicolon) - p) + 1;
  const std::string_view name(p + 1, length - 2);
  if (name == "amp") {
    codePoint = '&';
  } else if (name == "lt") {
    codePoint = '<';
  } else if (name == "gt") {
    codePoint = '>';
  } else if (name == "quot") {
    codePoint = '"';
  } else if (name == "apos") {
    codePoint = '\'';
  } else if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t value = 0;
    for (const char c : digits) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return 0;
      }
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (value > 0x10FFFF) return 0;
    }
    if (!isXmlCharacter(value)) return 0;
    codePoint = value;
  } else {
    return 0;
  }
  return length;
}

}  // namespace

XmlScanner::XmlScanner(ByteSource& source, XmlHandler& handler)
    : m_source(source), m_handler(handler) {}

XmlScanner::~XmlScanner() = default;

bool XmlScanner::run() {
  try {
    m_capacity = 2 * kChunkBytes;
    m_buffer = std::make_unique_for_overwrite<char[]>(m_capacity);
    readDeclaration();
    for (;;) {
      if (m_pos == m_end && !refill()) break;
      if (m_buffer[m_pos] == '<') {
        readMarkup();
      } else {
        readText();
      }
    }
    if (!m_rootSeen || !m_nameStarts.empty()) decline();
    return true;
  } catch (const Declined&) {
    return false;
  }
}

// Keeps the unread bytes, moved to the front, and appends what the source gives next.
bool XmlScanner::refill() {
  if (m_eof) return false;
  if (m_pos > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
  }
  if (m_capacity - m_end < kChunkBytes) {
    if (m_end > kMaxXmlTokenBytes) decline();
    const std::size_t capacity = 2 * m_capacity;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bigger.get(), m_buffer.get(), m_end);
    m_buffer = std::move(bigger);
    m_capacity = capacity;
  }
  const std::size_t n = m_source.read(m_buffer.get() + m_end, m_capacity - m_end);
  if (n == 0) {
    m_eof = true;
    return false;
  }
  if (!trackOpenToken(m_openToken, m_buffer.get() + m_end, n)) decline();
  m_end += n;
  return true;
}

void XmlScanner::ensure(std::size_t bytes) {
  while (m_end - m_pos < bytes) {
    if (!refill()) decline();
  }
}

// Only the declaration Excel and every common writer produce is read here; anything
// else in it is left to expat.
void XmlScanner::readDeclaration() {
  while (m_end - m_pos < 6 && refill()) {
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(m_buffer.get() + m_pos);
  const std::size_t available = m_end - m_pos;
  if (available >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) m_pos += 3;
  while (m_end - m_pos < 6 && refill()) {
  }
  if (m_end - m_pos < 6 || std::memcmp(m_buffer.get() + m_pos, "<?xml", 5) != 0 ||
      !isSpace(m_buffer[m_pos + 5])) {
    return;
  }
  const std::size_t length = tagEnd(m_pos);  // may refill and move m_pos
  const std::size_t end = m_pos + length;
  const std::string_view text(m_buffer.get() + m_pos + 5, end - m_pos - 5);
  if (text.back() != '?') decline();
  std::string_view rest = text.substr(0, text.size() - 1);
  const auto pseudoAttribute = [&rest](std::string_view name) -> std::optional<std::string_view> {
    std::size_t i = 0;
    while (i < rest.size() && isSpace(rest[i])) ++i;
    if (i == 0 || rest.substr(i, name.size()) != name) return std::nullopt;
    i += name.size();
    while (i < rest.size() && isSpace(rest[i])) ++i;
    if (i == rest.size() || rest[i] != '=') return std::nullopt;
    ++i;
    while (i < rest.size() && isSpace(rest[i])) ++i;
    if (i == rest.size() || (rest[i] != '"' && rest[i] != '\'')) return std::nullopt;
    const std::size_t close = rest.find(rest[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = rest.substr(i + 1, close - i - 1);
    rest.remove_prefix(close + 1);
    return value;
  };
  if (pseudoAttribute("version") != "1.0") decline();
  if (const auto encoding = pseudoAttribute("encoding")) {
    if (encoding->size() != 5 || strncasecmp(encoding->data(), "utf-8", 5) != 0) decline();
  }
  if (const auto standalone = pseudoAttribute("standalone")) {
    if (*standalone != "yes" && *standalone != "no") decline();
  }
  for (const char c : rest) {
    if (!isSpace(c)) decline();
  }
  m_pos = end + 1;
}

void XmlScanner::readMarkup() {
  ensure(2);
  const char next = m_buffer[m_pos + 1];
  if (next == '/') {
    readEndTag();
  } else if (next == '!' || next == '?') {
    // Comments, CDATA, DOCTYPE and processing instructions: expat's business.
    decline();
  } else {
    readStartTag();
  }
}

// Offset from `from` (the '<') of the '>' that closes the tag, quotes respected; refills
// until it is at hand, which moves the unread bytes (and m_pos) to the buffer's front.
std::size_t XmlScanner::tagEnd(std::size_t from) {
  std::size_t offset = from - m_pos;
  std::size_t i = from + 1;
  char quote = 0;
  for (;;) {
    const char* buffer = m_buffer.get();
    while (i < m_end) {
      if (quote != 0) {
        const void* close = std::memchr(buffer + i, quote, m_end - i);
        if (close == nullptr) {
          i = m_end;
          break;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(close) - buffer) + 1;
        quote = 0;
        continue;
      }
      const char c = buffer[i];
      if (c == '>') return i - from;
      if (c == '"' || c == '\'') quote = c;
      ++i;
    }
    const std::size_t scanned = i - m_pos;
    if (!refill()) decline();
    from = m_pos + offset;
    i = m_pos + scanned;
  }
}

// Reads the tag in one pass that only looks; when the buffer ends inside the tag it refills
// and looks again. Only once the whole tag is at hand are values decoded in place and the
// names and values ended with NULs for the handler.
void XmlScanner::readStartTag() {
  if (m_rootSeen && m_nameStarts.empty()) decline();  // a second root element
  if (m_nameStarts.size() >= static_cast<std::size_t>(kMaxXmlDepth)) decline();
  std::size_t nameEnd = 0;
  std::size_t tagEnd = 0;
  while (!scanStartTag(nameEnd, tagEnd)) {
    if (!refill()) decline();
  }
  char* b = m_buffer.get();
  const bool empty = b[tagEnd - 1] == '/';
  m_attributes.clear();
  for (std::size_t a = 0; a < m_spans.size(); ++a) {
    const AttributeSpan& span = m_spans[a];
    const std::size_t length = span.nameEnd - span.nameBegin;
    for (std::size_t earlier = 0; earlier < a; ++earlier) {
      const AttributeSpan& other = m_spans[earlier];
      if (other.nameEnd - other.nameBegin == length &&
          std::memcmp(b + other.nameBegin, b + span.nameBegin, length) == 0) {
        decline();
      }
    }
    if (span.plain) {
      b[span.valueEnd] = '\0';
    } else {
      readAttributeValue(span.valueBegin, span.valueEnd);
    }
    b[span.nameEnd] = '\0';
    m_attributes.push_back(b + span.nameBegin);
    m_attributes.push_back(b + span.valueBegin);
  }
  m_attributes.push_back(nullptr);

  const std::string_view name(b + m_pos + 1, nameEnd - m_pos - 1);
  m_rootSeen = true;
  m_pos = tagEnd + 1;
  m_handler.startElement(localName(name), m_attributes.data());
  if (empty) {
    m_handler.endElement(localName(name));
  } else {
    m_nameStarts.push_back(m_names.size());
    m_names.append(name);
  }
}

bool XmlScanner::scanStartTag(std::size_t& nameEnd, std::size_t& tagEnd) {
  const char* b = m_buffer.get();
  const std::size_t e = m_end;
  std::size_t i = m_pos + 1;
  if (i >= e) return false;
  if (!isNameStart(b[i])) decline();
  while (++i < e && isNameChar(b[i])) {
  }
  nameEnd = i;
  m_spans.clear();
  for (;;) {
    const std::size_t spaceStart = i;
    while (i < e && isSpace(b[i])) ++i;
    if (i + 1 >= e) return false;
    if (b[i] == '>') {
      tagEnd = i;
      return true;
    }
    if (b[i] == '/') {
      if (b[i + 1] != '>') decline();
      tagEnd = i + 1;
      return true;
    }
    if (i == spaceStart || !isNameStart(b[i])) decline();
    AttributeSpan span;
    span.nameBegin = i;
    while (++i < e && isNameChar(b[i])) {
    }
    span.nameEnd = i;
    while (i < e && isSpace(b[i])) ++i;
    if (i >= e) return false;
    if (b[i] != '=') decline();
    ++i;
    while (i < e && isSpace(b[i])) ++i;
    if (i >= e) return false;
    const char quote = b[i];
    if (quote != '"' && quote != '\'') decline();
    span.valueBegin = ++i;
    span.plain = true;
    for (; i < e && b[i] != quote; ++i) {
      if (kValueClasses[static_cast<unsigned char>(b[i])] != kPlain) span.plain = false;
    }
    if (i >= e) return false;
    span.valueEnd = i++;
    m_spans.push_back(span);
  }
}

void XmlScanner::readEndTag() {
  for (;;) {
    const char* b = m_buffer.get();
    std::size_t i = m_pos + 2;
    if (i < m_end && !isNameStart(b[i])) decline();
    while (++i < m_end && isNameChar(b[i])) {
    }
    const std::size_t nameEnd = i;
    while (i < m_end && isSpace(b[i])) ++i;
    if (i >= m_end) {
      if (!refill()) decline();
      continue;
    }
    if (b[i] != '>' || m_nameStarts.empty()) decline();
    const std::string_view name(b + m_pos + 2, nameEnd - m_pos - 2);
    const std::size_t start = m_nameStarts.back();
    if (std::string_view(m_names).substr(start) != name) decline();
    m_nameStarts.pop_back();
    m_names.resize(start);
    m_pos = i + 1;
    m_handler.endElement(localName(name));
    return;
  }
}

void XmlScanner::readText() {
  const bool outsideRoot = m_nameStarts.empty();
  const auto deliver = [&](std::size_t from, std::size_t to) {
    if (from == to) return;
    const std::string_view text(m_buffer.get() + from, to - from);
    if (outsideRoot) {
      for (const char c : text) {
        if (!isSpace(c)) decline();
      }
      return;
    }
    m_handler.characters(text);
  };
  std::size_t start = m_pos;
  std::size_t i = m_pos;
  for (;;) {
    const auto* b = reinterpret_cast<const unsigned char*>(m_buffer.get());
    while (i < m_end && kTextClasses[b[i]] == kPlain) ++i;
    if (i == m_end) {
      deliver(start, i);
      m_pos = i;
      if (!refill()) return;
      start = i = m_pos;
      continue;
    }
    const unsigned char c = b[i];
    if (c == '<') {
      deliver(start, i);
      m_pos = i;
      return;
    }
    if (c == '&') {
      if (outsideRoot) decline();
      deliver(start, i);
      m_pos = i;
      char32_t codePoint = 0;
      std::size_t length = parseReference(m_buffer.get() + i, m_end - i, codePoint);
      while (length == kNeedMore) {
        if (!refill()) decline();
        length = parseReference(m_buffer.get() + m_pos, m_end - m_pos, codePoint);
      }
      if (length == 0) decline();
      std::string decoded;
      utf8::append(decoded, codePoint);
      m_handler.characters(decoded);
      m_pos += length;
      start = i = m_pos;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8Length(b + i, m_end - i);
      if (length == 0) decline();
      if (length == kNeedMore) {
        deliver(start, i);
        m_pos = i;
        if (!refill()) decline();
        start = i = m_pos;
        continue;
      }
      i += length;
      continue;
    }
    // Outside the root only white space may stand, and there a CR is as good as any.
    if (outsideRoot && c == '\r') {
      ++i;
      continue;
    }
    decline();  // a control character, a raw CR or '>' in text
  }
}

std::size_t XmlScanner::readAttributeValue(std::size_t begin, std::size_t end) {
  char* b = m_buffer.get();
  std::size_t write = begin;
  std::size_t i = begin;
  while (i < end) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<') {
      b[write++] = static_cast<char>(c);
      ++i;
    } else if (c == '\t' || c == '\n') {
      b[write++] = ' ';  // attribute values read white space as spaces
      ++i;
    } else if (c == '&') {
      char32_t codePoint = 0;
      const std::size_t length = parseReference(b + i, end - i, codePoint);
      if (length == 0 || length == kNeedMore) decline();
      std::string decoded;
      utf8::append(decoded, codePoint);
      // A reference is never shorter than what it stands for.
      std::memcpy(b + write, decoded.data(), decoded.size());
      write += decoded.size();
      i += length;
    } else if (c >= 0x80) {
      const std::size_t length = utf8Length(reinterpret_cast<const unsigned char*>(b + i), end - i);
      if (length == 0 || length == kNeedMore) decline();
      std::memmove(b + write, b + i, length);
      write += length;
      i += length;
    } else {
      decline();
    }
  }
  b[write] = '\0';
  return write;
}

}  // namespace excel::xlsx
