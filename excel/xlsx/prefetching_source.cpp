#include "excel/xlsx/prefetching_source.h"

#include <cstring>
#include <system_error>

namespace excel::xlsx {

PrefetchingSource::PrefetchingSource(std::unique_ptr<ByteSource> inner)
    : m_inner(std::move(inner)), m_statedSize(m_inner->statedSize()) {
  try {
    m_worker = std::thread(&PrefetchingSource::work, this);
  } catch (const std::system_error&) {
    // Without a worker, read() falls through to the inner source.
  }
}

PrefetchingSource::~PrefetchingSource() {
  if (!m_worker.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_worker.join();
}

void PrefetchingSource::work() {
  for (;;) {
    std::unique_ptr<char[]> data;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock,
                     [this] { return m_stopping || !m_spare.empty() || m_allocated < kBlocks; });
      if (m_stopping) return;
      if (!m_spare.empty()) {
        data = std::move(m_spare.back());
        m_spare.pop_back();
      }
    }
    std::size_t size = 0;
    try {
      if (!data) {
        data = std::make_unique_for_overwrite<char[]>(kBlockBytes);
        std::lock_guard lock(m_mutex);
        ++m_allocated;
      }
      size = m_inner->read(data.get(), kBlockBytes);
    } catch (...) {
      std::lock_guard lock(m_mutex);
      m_failure = std::current_exception();
      m_finished = true;
      m_changed.notify_all();
      return;
    }
    std::lock_guard lock(m_mutex);
    if (size == 0) {
      m_finished = true;
    } else {
      m_full.push_back({std::move(data), size});
    }
    m_changed.notify_all();
    if (m_finished) return;
  }
}

std::size_t PrefetchingSource::read(char* out, std::size_t size) {
  if (!m_worker.joinable()) return m_inner->read(out, size);
  std::size_t copied = 0;
  while (copied < size) {
    if (m_current.data && m_offset < m_current.size) {
      const std::size_t n = std::min(size - copied, m_current.size - m_offset);
      std::memcpy(out + copied, m_current.data.get() + m_offset, n);
      copied += n;
      m_offset += n;
      continue;
    }
    std::unique_lock lock(m_mutex);
    if (m_current.data) {
      m_spare.push_back(std::move(m_current.data));
      m_changed.notify_all();
    }
    // Hand over what is at hand rather than wait for more.
    if (copied > 0 && m_full.empty()) break;
    m_changed.wait(lock, [this] { return !m_full.empty() || m_finished; });
    if (m_full.empty()) {
      if (copied == 0 && m_failure) std::rethrow_exception(m_failure);
      break;
    }
    m_current = std::move(m_full.front());
    m_full.pop_front();
    m_offset = 0;
  }
  return copied;
}

}  // namespace excel::xlsx
