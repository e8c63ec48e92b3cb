#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "excel/xlsx/format_error.h"
#include "excel/xlsx/prefetching_source.h"

namespace {

using excel::xlsx::ByteSource;
using excel::xlsx::FormatError;
using excel::xlsx::PrefetchingSource;

// Counts bytes out in reads of an awkward size, then ends or fails.
class CountingSource : public ByteSource {
 public:
  CountingSource(std::size_t total, bool failAtEnd) : m_total(total), m_failAtEnd(failAtEnd) {}
  std::size_t read(char* out, std::size_t size) override {
    const std::size_t n = std::min({size, std::size_t{12345}, m_total - m_sent});
    if (n == 0 && m_failAtEnd) throw FormatError("inflating failed");
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((m_sent + i) % 251);
    m_sent += n;
    return n;
  }

 private:
  std::size_t m_total;
  bool m_failAtEnd;
  std::size_t m_sent = 0;
};

// Reads everything in reads of varying size, counting in `received` the bytes that came in
// order; false when one came out of order.
bool drain(ByteSource& source, std::size_t& received) {
  std::vector<char> buffer(300000);
  for (std::size_t round = 0;; ++round) {
    const std::size_t n = source.read(buffer.data(), 1 + (round * 7919) % buffer.size());
    if (n == 0) return true;
    for (std::size_t i = 0; i < n; ++i) {
      if (buffer[i] != static_cast<char>((received + i) % 251)) return false;
    }
    received += n;
  }
}

TEST(XlsxPrefetch, EveryByteArrivesInOrder) {
  PrefetchingSource source(std::make_unique<CountingSource>(5'000'000, false));
  std::size_t received = 0;
  EXPECT_TRUE(drain(source, received));
  EXPECT_EQ(received, 5'000'000u);
  char byte;
  EXPECT_EQ(source.read(&byte, 1), 0u);
}

TEST(XlsxPrefetch, AFailureArrivesAfterTheBytesBeforeIt) {
  PrefetchingSource source(std::make_unique<CountingSource>(3'000'000, true));
  std::size_t received = 0;
  try {
    drain(source, received);
    ADD_FAILURE() << "the inner failure was lost";
  } catch (const FormatError& error) {
    EXPECT_STREQ(error.what(), "inflating failed");
  }
  EXPECT_EQ(received, 3'000'000u);
  char byte;
  EXPECT_THROW(source.read(&byte, 1), FormatError);
}

TEST(XlsxPrefetch, StoppingEarlyDoesNotWaitForTheRest) {
  for (int i = 0; i < 20; ++i) {
    PrefetchingSource source(std::make_unique<CountingSource>(100'000'000, false));
    char buffer[100];
    EXPECT_EQ(source.read(buffer, sizeof buffer), sizeof buffer);
  }
}

}  // namespace
