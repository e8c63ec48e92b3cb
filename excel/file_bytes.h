#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace excel {

// The bytes of one workbook file: held in memory whole, or, for a ZIP package, left in the
// open file and read as the container asks for them, so that a package of any size costs
// only what is being read of it. Read-only after construction; any thread.
class FileBytes {
 public:
  // Holds `bytes` (a file read whole, a decrypted package, a test's bytes).
  explicit FileBytes(std::string bytes);
  // Keeps the open file `fd` (owned from here on) of `size` bytes, whose first bytes are
  // `head`.
  FileBytes(int fd, std::uint64_t size, std::string head);
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // Whether the whole content is in memory (bytes() may be called).
  bool held() const { return m_fd < 0; }
  // The whole content; only when held().
  std::string_view bytes() const { return m_bytes; }
  // The first bytes (all of them when held, else at least the first kHeadBytes or the whole
  // file when it is shorter): enough to tell what kind of file it is.
  std::string_view head() const { return m_bytes; }
  // The open file when not held (-1 otherwise); still owned by this object.
  int descriptor() const { return m_fd; }

  static constexpr std::size_t kHeadBytes = 64 * 1024;

 private:
  std::string m_bytes;
  int m_fd = -1;
  std::uint64_t m_size = 0;
};

using FileImage = std::shared_ptr<const FileBytes>;

// A FileImage holding `bytes`.
inline FileImage fileImage(std::string bytes) {
  return std::make_shared<const FileBytes>(std::move(bytes));
}

}  // namespace excel
