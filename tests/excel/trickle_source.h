#pragma once

// A byte source for the part readers' tests and fuzzers.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "excel/xlsx/byte_source.h"

namespace excel_test {

// Hands out at most `step` bytes per read, so that tokens, record headers and bodies
// straddle reads. The bytes must outlive the source.
class TrickleSource : public excel::xlsx::ByteSource {
 public:
  TrickleSource(std::string_view bytes, std::size_t step) : m_bytes(bytes), m_step(step) {}
  std::size_t read(char* out, std::size_t size) override {
    const std::size_t n = std::min({size, m_step, m_bytes.size()});
    std::memcpy(out, m_bytes.data(), n);
    m_bytes.remove_prefix(n);
    return n;
  }

 private:
  std::string_view m_bytes;
  std::size_t m_step;
};

}  // namespace excel_test
