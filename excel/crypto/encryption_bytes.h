#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "excel/automation_error.h"

// Small pieces every encryption scheme shares: bounds-checked little-endian reads of an
// encryption header, and the password as the bytes the key derivations hash.
namespace excel::crypto {

// Raised for encryption information that cannot be right; `what` says which and where.
[[noreturn]] inline void damaged(std::string_view what) {
  throw AutomationError::openFailed("the file is damaged: " + std::string(what));
}

[[noreturn]] inline void unsupported(std::string_view what) {
  throw AutomationError::openFailed(std::string(what) + " is not supported");
}

// Reads fields one after another from `bytes`, naming `where` in the message when a field
// lies past the end. Holds a view: the bytes must outlive it.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::string_view where) : m_bytes(bytes), m_where(where) {}

  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::uint64_t u64() { return take(8); }

  // The next `size` bytes; `what` names them ("the salt") for the message when they are
  // not all there.
  std::string_view bytes(std::size_t size, std::string_view what) {
    if (size > remaining()) {
      damaged(std::string(m_where) + " is cut short: " + std::string(what) + " needs " +
              std::to_string(size) + " bytes, " + std::to_string(remaining()) + " are left");
    }
    const std::string_view out = m_bytes.substr(m_offset, size);
    m_offset += size;
    return out;
  }

  std::size_t offset() const { return m_offset; }
  std::size_t remaining() const { return m_bytes.size() - m_offset; }
  std::string_view rest() const { return m_bytes.substr(m_offset); }

 private:
  std::uint64_t take(std::size_t size) {
    const std::string_view field = bytes(size, "the next field");
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(field[i]);
    return value;
  }

  std::string_view m_bytes;
  std::string_view m_where;
  std::size_t m_offset = 0;
};

inline std::string littleEndian32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The password as UTF-16LE, the form every scheme but XOR obfuscation hashes. `password` is
// UTF-8; a byte that does not start a valid sequence stands for itself (Latin-1), so a
// password typed in another encoding is still tried as the characters it shows.
std::string passwordUtf16(std::string_view password);

// The password's UTF-16 code units, for the schemes that work on characters.
std::u16string passwordUnits(std::string_view password);

}  // namespace excel::crypto
