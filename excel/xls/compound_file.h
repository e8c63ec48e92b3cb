#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel::xls {

// A read-only view of a compound file (the container that holds the streams of an .xls
// workbook) kept in memory: header, sector allocation table (FAT), mini FAT, directory and
// the streams of the root storage. Every sector number, chain, size and offset read from
// the file is checked against the file before it is used, so no allocation is larger than
// the file itself. The image must outlive this object and every view it returns. Immutable
// after construction; one thread at a time.
class CompoundFile {
 public:
  // Whether `image` begins with the compound-file signature D0 CF 11 E0 A1 B1 1A E1.
  static bool hasSignature(std::string_view image);

  // Reads the header, the FAT (through the whole DIFAT) and the directory of `image`.
  // Throws FormatError naming the damage when any of them is malformed or cut short.
  explicit CompoundFile(std::string_view image);

  // Whether the root storage itself (not a storage inside it) holds a stream called `name`;
  // names compare without regard to ASCII case, as the container does.
  bool hasStream(std::string_view name) const;

  // The bytes of the root-storage stream `name`: a view into the image when its sectors lie
  // back to back, otherwise assembled into `storage` and viewed there. Throws FormatError
  // when the stream is missing or its chain or size is damaged.
  std::string_view stream(std::string_view name, std::string& storage) const;

 private:
  struct Entry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  // Where a chain's sectors live: the file's sectors or the mini stream's 64-byte ones.
  struct SectorSpace {
    std::string_view bytes;
    std::size_t base;  // offset of sector 0 within bytes
    unsigned shift;
    const std::vector<std::uint32_t>* table;
  };

  std::string_view sector(std::uint32_t index) const;
  std::string_view fullSector(std::uint32_t index, std::string_view role) const;
  std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                   std::size_t count, std::string_view what) const;
  std::string_view assemble(const SectorSpace& space, std::uint32_t start, std::uint64_t size,
                            std::string_view what, std::string& storage) const;
  void readFat();
  void readDirectory();
  void findRootChildren();
  const Entry* findStream(std::string_view name) const;

  std::string_view m_image;
  unsigned m_sectorShift = 9;
  std::size_t m_sectorSize = 512;
  std::uint32_t m_sectorCount = 0;
  bool m_sizesAre32Bit = true;
  std::vector<std::uint32_t> m_fat;
  std::vector<Entry> m_entries;
  std::vector<std::uint32_t> m_rootChildren;
};

}  // namespace excel::xls
