#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "excel/xlsx/byte_source.h"

namespace excel::xlsb {

// The largest body a record of this format can declare: its size field carries 28 bits.
inline constexpr std::uint32_t kMaxRecordSize = (std::uint32_t{1} << 28) - 1;

// Reads the records of one binary part front to back: a header of a type (1-2 bytes, 7 bits
// each, the high bit saying another byte follows) and a size (1-4 bytes, the same way),
// then the body. The body of a record is buffered only when asked for; bodies no one asks
// for are skipped as they stream past. The buffer grows only as bytes actually arrive, so a
// declared size never decides an allocation. One thread at a time; the source must outlive
// the reader.
class RecordReader {
 public:
  RecordReader(xlsx::ByteSource& source, std::string_view partName);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Moves to the next record, skipping what is left of the current one. False at the end
  // of the part. Throws xlsx::FormatError for a header cut short or over-long.
  bool next() {
    if (m_pending != 0) skipPending();
    // The common case, a whole short header in the buffer, without a call.
    if (m_end - m_pos >= 2) {
      const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.get() + m_pos);
      if ((p[0] & 0x80) == 0 && (p[1] & 0x80) == 0) {
        m_type = p[0];
        m_size = p[1];
        m_offset += m_recordLength;
        m_recordLength = 2 + m_size;
        m_pos += 2;
        m_pending = m_size;
        return true;
      }
    }
    return nextSlow();
  }

  std::uint32_t type() const { return m_type; }
  std::uint32_t size() const { return m_size; }
  // Where the current record's header starts, in bytes from the start of the part.
  std::uint64_t offset() const { return m_offset; }

  // The whole body of the current record, valid until next(). Throws xlsx::FormatError
  // when the part ends before it. Call at most once per record.
  std::string_view body() {
    if (m_end - m_pos < m_pending) fill(m_pending);
    const std::string_view view(m_buffer.get() + m_pos, m_pending);
    m_pos += m_pending;
    m_pending = 0;
    return view;
  }

  const std::string& partName() const { return m_partName; }

 private:
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

  bool nextSlow();
  void skipPending();
  // Makes at least `wanted` unread bytes available, or throws once the part ends first.
  void fill(std::size_t wanted);
  // Reads more of the part into the buffer; false at its end.
  bool readMore();
  [[noreturn]] void cutShort(const std::string& what) const;

  xlsx::ByteSource& m_source;
  std::string m_partName;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_capacity = 0;
  std::size_t m_pos = 0;  // the next unread byte
  std::size_t m_end = 0;  // past the last byte read from the source
  bool m_atEnd = false;
  std::uint32_t m_type = 0;
  std::uint32_t m_size = 0;
  std::size_t m_pending = 0;  // bytes of the current body not yet consumed
  std::uint64_t m_offset = 0;
  std::uint64_t m_recordLength = 0;  // header and body of the current record
};

}  // namespace excel::xlsb
