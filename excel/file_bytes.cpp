#include "excel/file_bytes.h"

#include <unistd.h>

namespace excel {

FileBytes::FileBytes(std::string bytes) : m_bytes(std::move(bytes)), m_size(m_bytes.size()) {}

FileBytes::FileBytes(int fd, std::uint64_t size, std::string head)
    : m_bytes(std::move(head)), m_fd(fd), m_size(size) {}

FileBytes::~FileBytes() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace excel
