#pragma once

#include <cstdint>
#include <string>

#include "excel/xlsx/byte_source.h"

struct zip_file;

namespace excel::xlsx {

// Bounds on what one part may inflate to. Both are counted on the bytes actually produced,
// never taken from the sizes the ZIP directory states. Real sheet XML deflates 5-30 times
// (a few hundred times for rows of identical cells); ZIP bombs go far beyond both bounds.
struct PartLimits {
  std::uint64_t maxBytes;    // the most a part may inflate to
  std::uint64_t ratioFloor;  // inflated size from which the ratio is checked
  std::uint64_t maxRatio;    // inflated bytes per compressed byte, beyond ratioFloor
};

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Worksheets: a full 1,048,576-row sheet of a dozen columns is well below 4 GiB.
inline constexpr PartLimits kSheetPartLimits{4096 * kMiB, 64 * kMiB, 250};
inline constexpr PartLimits kSharedStringsPartLimits{1024 * kMiB, 64 * kMiB, 250};
// Relationships, the workbook and styles parts: a few megabytes at the very most.
inline constexpr PartLimits kSmallPartLimits{256 * kMiB, 16 * kMiB, 250};

// Streams one inflated ZIP entry, refusing it once it passes its limits. Owned by the
// caller of ZipArchive::openPart; one thread at a time.
class ZipPartReader : public ByteSource {
 public:
  // `statedSize`: the inflated size the directory states, 0 when it states none.
  ZipPartReader(struct zip_file* file, std::string name, std::uint64_t compressedSize,
                std::uint64_t statedSize, const PartLimits& limits);
  ~ZipPartReader() override;
  ZipPartReader(const ZipPartReader&) = delete;
  ZipPartReader& operator=(const ZipPartReader&) = delete;

  std::size_t read(char* out, std::size_t size) override;
  std::uint64_t statedSize() const override { return m_statedSize; }
  const std::string& name() const { return m_name; }

 private:
  struct zip_file* m_file;
  std::string m_name;
  std::uint64_t m_compressedSize;
  std::uint64_t m_statedSize;
  PartLimits m_limits;
  std::uint64_t m_inflated = 0;
};

}  // namespace excel::xlsx
