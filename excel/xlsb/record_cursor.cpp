#include "excel/xlsb/record_cursor.h"

#include "excel/xlsx/format_error.h"

namespace excel::xlsb {
namespace {

constexpr std::uint32_t kNullString = 0xFFFFFFFF;

void appendCodePoint(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void appendUtf16AsUtf8(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = p[2 * i] | (std::uint32_t{p[2 * i + 1]} << 8);
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const std::uint32_t low = p[2 * i + 2] | (std::uint32_t{p[2 * i + 3]} << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        ++i;
      } else {
        appendCodePoint(0xFFFD, out);
      }
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendCodePoint(0xFFFD, out);
    } else {
      appendCodePoint(unit, out);
    }
  }
}

void RecordCursor::tooShort(const char* field) const {
  throw xlsx::FormatError("the " + std::string(m_record) + " record of " +
                          std::to_string(m_body.size()) + " bytes ends inside its " + field);
}

void RecordCursor::readUnits(std::uint32_t count, std::string& out, const char* field) {
  // The count is checked against the bytes the record holds before anything is reserved.
  if (count > remaining() / 2) {
    throw xlsx::FormatError("the " + std::string(m_record) + " record's " + field + " claims " +
                            std::to_string(count) + " characters but only " +
                            std::to_string(remaining() / 2) + " fit in the record");
  }
  out.clear();
  appendUtf16AsUtf8(m_body.substr(m_pos, std::size_t{count} * 2), out);
  m_pos += std::size_t{count} * 2;
}

void RecordCursor::wideString(std::string& out, const char* field) {
  readUnits(u32(field), out, field);
}

bool RecordCursor::nullableWideString(std::string& out, const char* field) {
  const std::uint32_t count = u32(field);
  if (count == kNullString) {
    out.clear();
    return false;
  }
  readUnits(count, out, field);
  return true;
}

}  // namespace excel::xlsb
