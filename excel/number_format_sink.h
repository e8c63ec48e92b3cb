#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace excel::nf {

// Collects rendered characters in a small stack buffer and appends them to the caller's
// string in a few large pieces: cheaper than growing the string one character at a time.
// Everything is in `out` once flush() has run or the sink is destroyed. One thread.
class Sink {
 public:
  explicit Sink(std::string& out) : m_out(out) {}
  ~Sink() { flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void put(char c) {
    if (m_size == kCapacity) flush();
    m_buffer[m_size++] = static_cast<char8_t>(c);
  }

  void put(std::string_view text) {
    if (text.size() <= kShortText && text.size() <= kCapacity - m_size) {
      for (char c : text) m_buffer[m_size++] = static_cast<char8_t>(c);
      return;
    }
    if (text.size() > kCapacity - m_size) {
      flush();
      if (text.size() > kCapacity) {
        m_out.append(text);
        return;
      }
    }
    std::memcpy(m_buffer + m_size, text.data(), text.size());
    m_size += text.size();
  }

  void repeat(char c, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(c);
  }

  void flush() {
    m_out.append(reinterpret_cast<const char*>(m_buffer), m_size);
    m_size = 0;
  }

 private:
  static constexpr std::size_t kCapacity = 256;
  static constexpr std::size_t kShortText = 8;  // copied inline rather than through memcpy
  std::string& m_out;
  // char8_t rather than char: stores through char may alias m_size and would force the
  // compiler to reload it after every character.
  char8_t m_buffer[kCapacity];
  std::size_t m_size = 0;
};

}  // namespace excel::nf
