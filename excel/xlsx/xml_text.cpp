#include "excel/xlsx/xml_text.h"

#include "convert/utf8.h"

namespace excel::xlsx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code unit of the escape at text[pos] ("_xHHHH_"), or -1 when there is none.
long escapeAt(std::string_view text, std::size_t pos) {
  if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x' || text[pos + 6] != '_') {
    return -1;
  }
  long unit = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace

std::string_view trimXmlSpace(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

void decodeEscapes(std::string& text) {
  std::size_t read = text.find("_x");
  if (read == std::string::npos) return;
  // Every escape is seven bytes and decodes to at most four, so the text is rewritten in
  // place behind the read position.
  std::size_t write = read;
  std::string scratch;
  while (read < text.size()) {
    const long unit = escapeAt(text, read);
    if (unit < 0) {
      text[write++] = text[read++];
      continue;
    }
    read += 7;
    char32_t codePoint = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = escapeAt(text, read);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                    (static_cast<char32_t>(low) - 0xDC00);
        read += 7;
      } else {
        codePoint = kReplacement;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      codePoint = kReplacement;
    }
    scratch.clear();
    utf8::append(scratch, codePoint);
    text.replace(write, scratch.size(), scratch);
    write += scratch.size();
  }
  text.resize(write);
}

std::optional<bool> parseXmlBoolean(std::string_view text) {
  text = trimXmlSpace(text);
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

std::optional<std::uint32_t> parseSmallUnsigned(std::string_view text) {
  text = trimXmlSpace(text);
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace excel::xlsx
