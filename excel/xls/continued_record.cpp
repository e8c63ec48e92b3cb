#include "excel/xls/continued_record.h"

#include <algorithm>

#include "convert/utf8.h"
#include "excel/xls/format_error.h"

namespace excel::xls {
namespace {

constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kExtended = 0x04;  // phonetic data follows the text
constexpr std::uint8_t kRich = 0x08;      // formatting runs follow the text
constexpr char32_t kReplacement = 0xFFFD;

// Turns UTF-16 code units into UTF-8, pairing surrogates even when a pair is split by a
// continuation; a lone surrogate becomes U+FFFD.
class Utf16Sink {
 public:
  explicit Utf16Sink(std::string& out) : m_out(out) {}
  void unit(char16_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      flush();
      m_high = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      if (m_high != 0) {
        utf8::append(m_out, 0x10000 + ((char32_t{m_high} - 0xD800) << 10) + (u - 0xDC00));
        m_high = 0;
      } else {
        utf8::append(m_out, kReplacement);
      }
    } else {
      flush();
      utf8::append(m_out, u);
    }
  }
  void flush() {
    if (m_high != 0) utf8::append(m_out, kReplacement);
    m_high = 0;
  }

 private:
  std::string& m_out;
  char16_t m_high = 0;
};

}  // namespace

ContinuedRecord::ContinuedRecord(std::span<const std::string_view> fragments)
    : m_fragments(fragments) {}

std::string_view ContinuedRecord::current() const {
  return m_index < m_fragments.size() ? m_fragments[m_index] : std::string_view();
}

bool ContinuedRecord::advance() {
  while (m_index < m_fragments.size()) {
    ++m_index;
    m_position = 0;
    if (!current().empty()) return true;
  }
  return false;
}

bool ContinuedRecord::atEnd() { return m_position == current().size() && !advance(); }

std::uint8_t ContinuedRecord::readU8() {
  if (m_position == current().size() && !advance()) {
    throw FormatError("the data runs past the end of the record");
  }
  return static_cast<std::uint8_t>(current()[m_position++]);
}

std::uint16_t ContinuedRecord::readU16() {
  const std::uint8_t low = readU8();
  return static_cast<std::uint16_t>(low | (readU8() << 8));
}

std::uint32_t ContinuedRecord::readU32() {
  const std::uint16_t low = readU16();
  return low | (static_cast<std::uint32_t>(readU16()) << 16);
}

void ContinuedRecord::skip(std::size_t count) {
  while (count > 0) {
    if (m_position == current().size() && !advance()) {
      throw FormatError("the data runs past the end of the record");
    }
    const std::size_t step = std::min(count, current().size() - m_position);
    m_position += step;
    count -= step;
  }
}

void ContinuedRecord::readCharacters(std::size_t count, bool highByte, std::string& out) {
  const std::size_t total = count;
  Utf16Sink sink(out);
  while (count > 0) {
    std::string_view bytes = current();
    if (m_position == bytes.size()) {
      if (!advance()) {
        throw FormatError("a string of " + std::to_string(total) +
                          " characters runs past the end of its record");
      }
      highByte = (readU8() & kHighByte) != 0;
      continue;
    }
    if (!highByte) {
      sink.flush();
      const std::size_t n = std::min(count, bytes.size() - m_position);
      for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[m_position + i]);
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else {
          utf8::append(out, c);
        }
      }
      m_position += n;
      count -= n;
      continue;
    }
    const std::size_t available = (bytes.size() - m_position) / 2;
    if (available == 0) {
      // A lone odd byte cannot hold a character; the next continuation goes on.
      m_position = bytes.size();
      continue;
    }
    const std::size_t n = std::min(count, available);
    for (std::size_t i = 0; i < n; ++i) {
      const auto low = static_cast<unsigned char>(bytes[m_position]);
      const auto high = static_cast<unsigned char>(bytes[m_position + 1]);
      sink.unit(static_cast<char16_t>(low | (high << 8)));
      m_position += 2;
    }
    count -= n;
  }
  sink.flush();
}

std::string ContinuedRecord::readUnicodeString() {
  const std::uint16_t count = readU16();
  const std::uint8_t flags = readU8();
  std::string text;
  readCharacters(count, (flags & kHighByte) != 0, text);
  return text;
}

std::string ContinuedRecord::readShortUnicodeString() {
  const std::uint8_t count = readU8();
  const std::uint8_t flags = readU8();
  std::string text;
  readCharacters(count, (flags & kHighByte) != 0, text);
  return text;
}

std::string ContinuedRecord::readRichExtendedString() {
  const std::uint16_t count = readU16();
  const std::uint8_t flags = readU8();
  const std::uint16_t runs = (flags & kRich) != 0 ? readU16() : 0;
  const std::uint32_t phoneticBytes = (flags & kExtended) != 0 ? readU32() : 0;
  std::string text;
  readCharacters(count, (flags & kHighByte) != 0, text);
  skip(std::size_t{runs} * 4);
  skip(phoneticBytes);
  return text;
}

}  // namespace excel::xls
