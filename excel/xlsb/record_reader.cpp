#include "excel/xlsb/record_reader.h"

#include <cstring>

#include "excel/xlsx/format_error.h"

namespace excel::xlsb {

RecordReader::RecordReader(xlsx::ByteSource& source, std::string_view partName)
    : m_source(source),
      m_partName(partName),
      m_buffer(std::make_unique<char[]>(kChunkBytes)),
      m_capacity(kChunkBytes) {}

void RecordReader::cutShort(const std::string& what) const {
  throw xlsx::FormatError("part " + m_partName + " ends inside " + what + " (the record at byte " +
                          std::to_string(m_offset) + ")");
}

bool RecordReader::readMore() {
  if (m_atEnd) return false;
  if (m_pos > 0) {
    // Keep the unread tail at the front so that one body always lies in one piece.
    std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
  }
  if (m_end == m_capacity) {
    // Only a body larger than the buffer gets here, and only once that many bytes are
    // really in it: growth follows the bytes read, not the size declared.
    auto bigger = std::make_unique<char[]>(m_capacity * 2);
    std::memcpy(bigger.get(), m_buffer.get(), m_end);
    m_buffer = std::move(bigger);
    m_capacity *= 2;
  }
  const std::size_t got = m_source.read(m_buffer.get() + m_end, m_capacity - m_end);
  if (got == 0) {
    m_atEnd = true;
    return false;
  }
  m_end += got;
  return true;
}

void RecordReader::fill(std::size_t wanted) {
  while (m_end - m_pos < wanted) {
    if (!readMore()) cutShort("the body of a record of type " + std::to_string(m_type));
  }
}

void RecordReader::skipPending() {
  while (m_pending > 0) {
    if (m_pos == m_end) {
      m_pos = m_end = 0;
      if (!readMore()) cutShort("the body of a record of type " + std::to_string(m_type));
    }
    const std::size_t n = std::min(m_pending, m_end - m_pos);
    m_pos += n;
    m_pending -= n;
  }
}

bool RecordReader::nextSlow() {
  m_offset += m_recordLength;
  m_recordLength = 0;
  auto byte = [&](const char* what) -> std::uint32_t {
    if (m_pos == m_end && !readMore()) cutShort(what);
    ++m_recordLength;
    return static_cast<unsigned char>(m_buffer[m_pos++]);
  };
  if (m_pos == m_end && !readMore()) return false;
  std::uint32_t first = byte("a record header");
  m_type = first & 0x7F;
  if ((first & 0x80) != 0) {
    const std::uint32_t second = byte("a record header");
    if ((second & 0x80) != 0) {
      throw xlsx::FormatError("part " + m_partName +
                              " has a record type of more than two bytes at byte " +
                              std::to_string(m_offset));
    }
    m_type |= second << 7;
  }
  m_size = 0;
  for (int shift = 0;; shift += 7) {
    if (shift == 28) {
      throw xlsx::FormatError("part " + m_partName +
                              " has a record size of more than four bytes at byte " +
                              std::to_string(m_offset));
    }
    const std::uint32_t part = byte("a record header");
    m_size |= (part & 0x7F) << shift;
    if ((part & 0x80) == 0) break;
  }
  m_recordLength += m_size;
  m_pending = m_size;
  return true;
}

}  // namespace excel::xlsb
