#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "excel/cell_sink.h"

namespace excel::xlsx {

// A stream of bytes read front to back in chunks: a part inflated from the ZIP package, or
// (for tests and fuzzing) text already in memory. Used by one thread at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `size` further bytes into `out` and returns how many; 0 only at the end.
  // Throws FormatError when the bytes cannot be produced (damage, a size limit).
  virtual std::size_t read(char* out, std::size_t size) = 0;
  // How many bytes the stream says it holds, 0 when it cannot tell: a hint for progress
  // displays, never a bound (a ZIP directory may state any size).
  virtual std::uint64_t statedSize() const { return 0; }
};

// The bytes of a string_view; the viewed text must outlive the source.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes), m_size(bytes.size()) {}
  std::size_t read(char* out, std::size_t size) override {
    const std::size_t n = std::min(size, m_bytes.size());
    if (n > 0) std::memcpy(out, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
  }
  std::uint64_t statedSize() const override { return m_size; }

 private:
  std::string_view m_bytes;
  std::uint64_t m_size;
};

// Passes another source's bytes through and tells a sink how far reading has got: every
// kProgressBytes or so, and at the end.
class ProgressSource : public ByteSource {
 public:
  static constexpr std::uint64_t kProgressBytes = 64 * 1024;

  ProgressSource(std::unique_ptr<ByteSource> inner, CellSink& sink)
      : m_inner(std::move(inner)), m_sink(sink), m_total(m_inner->statedSize()) {}

  std::size_t read(char* out, std::size_t size) override {
    const std::size_t n = m_inner->read(out, size);
    m_done += n;
    if (m_done - m_reported >= kProgressBytes || (n == 0 && m_done != m_reported)) {
      m_reported = m_done;
      m_sink.bytesRead(m_done, m_total == 0 ? 0 : std::max(m_total, m_done));
    }
    return n;
  }
  std::uint64_t statedSize() const override { return m_total; }

 private:
  std::unique_ptr<ByteSource> m_inner;
  CellSink& m_sink;
  std::uint64_t m_total;
  std::uint64_t m_done = 0;
  std::uint64_t m_reported = 0;
};

}  // namespace excel::xlsx
