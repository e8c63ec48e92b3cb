#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace excel::xlsb {

// Reads the little-endian fields of one record body in order. Every read is checked against
// the body's length; reading past it throws xlsx::FormatError naming `record` (a record's
// name as the notes give it) and the field. Strings (XLWideString: a 32-bit count of UTF-16
// code units, then the units) come out as UTF-8, a lone surrogate as U+FFFD.
class RecordCursor {
 public:
  RecordCursor(std::string_view body, const char* record) : m_body(body), m_record(record) {}

  std::size_t remaining() const { return m_body.size() - m_pos; }

  std::uint8_t u8(const char* field) {
    need(1, field);
    return static_cast<std::uint8_t>(m_body[m_pos++]);
  }
  std::uint16_t u16(const char* field) {
    need(2, field);
    const auto* p = reinterpret_cast<const unsigned char*>(m_body.data() + m_pos);
    m_pos += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t u32(const char* field) {
    need(4, field);
    const auto* p = reinterpret_cast<const unsigned char*>(m_body.data() + m_pos);
    m_pos += 4;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  }
  double f64(const char* field) {
    need(8, field);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
      bits = (bits << 8) | static_cast<unsigned char>(m_body[m_pos + static_cast<std::size_t>(i)]);
    }
    m_pos += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void skip(std::size_t bytes, const char* field) {
    need(bytes, field);
    m_pos += bytes;
  }

  // An XLWideString into `out` (replacing its content).
  void wideString(std::string& out, const char* field);
  // An XLNullableWideString: false (and `out` empty) for the null string, count FFFFFFFF.
  bool nullableWideString(std::string& out, const char* field);

 private:
  void need(std::size_t bytes, const char* field) const {
    if (m_body.size() - m_pos < bytes) tooShort(field);
  }
  [[noreturn]] void tooShort(const char* field) const;
  void readUnits(std::uint32_t count, std::string& out, const char* field);

  std::string_view m_body;
  std::size_t m_pos = 0;
  const char* m_record;
};

// UTF-16LE code units (`bytes` holds 2 per unit) appended to `out` as UTF-8; a lone
// surrogate becomes U+FFFD.
void appendUtf16AsUtf8(std::string_view bytes, std::string& out);

}  // namespace excel::xlsb
