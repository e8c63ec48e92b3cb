#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

// Texts stored back to back in one buffer, addressed by index: a workbook's shared strings,
// or the strings of one sheet that are not shared. Built on one thread, then read-only.
class StringPool {
 public:
  // Appends `text` and returns its index (0, 1, 2, ...).
  std::uint32_t add(std::string_view text) {
    m_offsets.push_back(m_bytes.size());
    m_bytes.append(text);
    return static_cast<std::uint32_t>(m_offsets.size() - 1);
  }
  // The text at `index`; requires index < size().
  std::string_view get(std::uint32_t index) const {
    const std::size_t begin = m_offsets[index];
    const std::size_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_bytes.size();
    return std::string_view(m_bytes).substr(begin, end - begin);
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(m_offsets.size()); }
  std::size_t memoryBytes() const {
    return m_bytes.capacity() + m_offsets.capacity() * sizeof(std::size_t);
  }
  void shrinkToFit() {
    m_bytes.shrink_to_fit();
    m_offsets.shrink_to_fit();
  }

 private:
  std::string m_bytes;
  std::vector<std::size_t> m_offsets;
};

}  // namespace excel
