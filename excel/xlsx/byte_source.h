#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace excel::xlsx {

// A stream of bytes read front to back in chunks: a part inflated from the ZIP package, or
// (for tests and fuzzing) text already in memory. Used by one thread at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` further bytes into `out` and returns how many; 0 only at the end.
  // Throws FormatError when the bytes cannot be produced (damage, a size limit).
  virtual std::size_t read(char* out, std::size_t size) = 0;
};

// The bytes of a string_view; the viewed text must outlive the source.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
  std::size_t read(char* out, std::size_t size) override {
    const std::size_t n = std::min(size, m_bytes.size());
    if (n > 0) std::memcpy(out, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
  }

 private:
  std::string_view m_bytes;
};

}  // namespace excel::xlsx
