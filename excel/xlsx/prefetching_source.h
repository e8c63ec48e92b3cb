#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "excel/xlsx/byte_source.h"

namespace excel::xlsx {

// Reads another source ahead on a worker thread of its own, a few blocks at most, so that
// inflating a part and parsing it share the machine's cores. Owns the inner source, which
// only the worker touches from construction to destruction; read() belongs to one
// consumer thread. Failures of the inner source reach the consumer when it gets to them.
// When no thread can be started it reads the inner source directly.
class PrefetchingSource : public ByteSource {
 public:
  explicit PrefetchingSource(std::unique_ptr<ByteSource> inner);
  // Stops the worker and waits for it (at most one block's read).
  ~PrefetchingSource() override;
  PrefetchingSource(const PrefetchingSource&) = delete;
  PrefetchingSource& operator=(const PrefetchingSource&) = delete;

  std::size_t read(char* out, std::size_t size) override;
  std::uint64_t statedSize() const override { return m_statedSize; }

 private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t kBlocks = 4;
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };

  void work();

  std::unique_ptr<ByteSource> m_inner;
  std::uint64_t m_statedSize;  // the inner source's, taken before the worker starts
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Block> m_full;                      // read ahead, in order
  std::vector<std::unique_ptr<char[]>> m_spare;  // consumed blocks to read into again
  std::size_t m_allocated = 0;
  bool m_finished = false;  // the worker has reached the end or a failure
  bool m_stopping = false;
  std::exception_ptr m_failure;
  Block m_current;  // the consumer's block
  std::size_t m_offset = 0;
  std::thread m_worker;
};

}  // namespace excel::xlsx
