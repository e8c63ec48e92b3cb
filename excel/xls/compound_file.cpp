#include "excel/xls/compound_file.h"

#include <algorithm>

#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"

namespace excel::xls {
namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr unsigned kMiniSectorShift = 6;

constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

constexpr std::size_t kWholeChain = static_cast<std::size_t>(-1);

std::string sectorText(std::uint32_t sector) {
  switch (sector) {
    case kFreeSector:
      return "a free-sector mark";
    case kEndOfChain:
      return "an end-of-chain mark";
    case 0xFFFFFFFD:
      return "a FAT-sector mark";
    case 0xFFFFFFFC:
      return "a DIFAT-sector mark";
    default:
      return "sector " + std::to_string(sector);
  }
}

char16_t foldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

bool sameName(const std::u16string& stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (foldAscii(stored[i]) != foldAscii(static_cast<unsigned char>(wanted[i]))) return false;
  }
  return true;
}

}  // namespace

bool CompoundFile::hasSignature(std::string_view image) { return image.starts_with(kSignature); }

CompoundFile::CompoundFile(std::string_view image) : m_image(image) {
  if (!hasSignature(image)) throw FormatError("the file is not a compound file");
  if (image.size() < kHeaderSize) throw FormatError("the file is cut short inside its header");
  if (readU16(image, 28) != 0xFFFE) throw FormatError("the header has a wrong byte-order mark");
  m_sectorShift = readU16(image, 30);
  if (m_sectorShift != 9 && m_sectorShift != 12) {
    throw FormatError("the header gives an unknown sector size (shift " +
                      std::to_string(m_sectorShift) + ")");
  }
  if (readU16(image, 32) != kMiniSectorShift) {
    throw FormatError("the header gives an unknown mini-sector size");
  }
  m_sectorSize = std::size_t{1} << m_sectorShift;
  // Version 3 files may leave garbage in the high half of a stream size.
  m_sizesAre32Bit = readU16(image, 26) != 4;
  if (image.size() > m_sectorSize) {
    const std::uint64_t count = (image.size() - m_sectorSize + m_sectorSize - 1) >> m_sectorShift;
    m_sectorCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kLastRegularSector));
  }
  readFat();
  readDirectory();
  findRootChildren();
}

std::string_view CompoundFile::sector(std::uint32_t index) const {
  if (index >= m_sectorCount) return {};
  const std::size_t offset = (std::size_t{index} + 1) << m_sectorShift;
  return m_image.substr(offset, m_sectorSize);
}

std::string_view CompoundFile::fullSector(std::uint32_t index, std::string_view role) const {
  const std::string_view bytes = sector(index);
  if (bytes.size() != m_sectorSize) {
    throw FormatError(std::string(role) + " " + sectorText(index) +
                      (index < m_sectorCount ? " is cut short by the end of the file"
                                             : " lies past the end of the file"));
  }
  return bytes;
}

// Follows a chain through `table` for `count` sectors, or to its end mark when count is
// kWholeChain. Visiting a sector twice is a loop; the chain can therefore never be longer
// than the table, which bounds the result by the size of the file.
std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start,
                                               const std::vector<std::uint32_t>& table,
                                               std::size_t count, std::string_view what) const {
  std::vector<std::uint32_t> sectors;
  std::vector<bool> seen(table.size(), false);
  std::uint32_t current = start;
  while (sectors.size() < count) {
    if (current == kEndOfChain && count == kWholeChain) break;
    if (current >= table.size()) {
      if (current == kEndOfChain) {
        throw FormatError(std::string(what) + " is cut short: its sector chain ends after " +
                          std::to_string(sectors.size()) + " of " + std::to_string(count) +
                          " sectors");
      }
      throw FormatError("the sector chain of " + std::string(what) + " leads to " +
                        sectorText(current) +
                        (current <= kLastRegularSector ? ", outside the file" : ""));
    }
    if (seen[current]) {
      throw FormatError("the sector chain of " + std::string(what) + " loops back to sector " +
                        std::to_string(current));
    }
    seen[current] = true;
    sectors.push_back(current);
    current = table[current];
  }
  return sectors;
}

std::string_view CompoundFile::assemble(const SectorSpace& space, std::uint32_t start,
                                        std::uint64_t size, std::string_view what,
                                        std::string& storage) const {
  const std::size_t sectorSize = std::size_t{1} << space.shift;
  const std::uint64_t capacity = std::uint64_t{space.table->size()} << space.shift;
  if (size > capacity) {
    throw FormatError(std::string(what) + " declares " + std::to_string(size) +
                      " bytes, more than the file holds");
  }
  if (size == 0) return {};
  const std::size_t count = static_cast<std::size_t>((size + sectorSize - 1) >> space.shift);
  const std::vector<std::uint32_t> sectors = chain(start, *space.table, count, what);

  const auto piece = [&](std::size_t i) {
    const std::size_t offset = space.base + (std::size_t{sectors[i]} << space.shift);
    const std::size_t wanted =
        i + 1 < sectors.size() ? sectorSize : static_cast<std::size_t>(size - i * sectorSize);
    if (offset > space.bytes.size() || space.bytes.size() - offset < wanted) {
      throw FormatError(std::string(what) + " is cut short by the end of the file in " +
                        sectorText(sectors[i]));
    }
    return space.bytes.substr(offset, wanted);
  };

  bool contiguous = true;
  for (std::size_t i = 1; i < sectors.size() && contiguous; ++i) {
    contiguous = sectors[i] == sectors[0] + i;
  }
  if (contiguous) {
    piece(sectors.size() - 1);
    return space.bytes.substr(space.base + (std::size_t{sectors[0]} << space.shift),
                              static_cast<std::size_t>(size));
  }
  storage.clear();
  storage.reserve(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < sectors.size(); ++i) storage.append(piece(i));
  return storage;
}

void CompoundFile::readFat() {
  const std::uint32_t fatCount = readU32(m_image, 44);
  if (fatCount > m_sectorCount) {
    throw FormatError("the header declares " + std::to_string(fatCount) +
                      " FAT sectors but the file holds only " + std::to_string(m_sectorCount) +
                      " sectors");
  }
  // A list that ends early (a free or end mark where a sector number should be) leaves the
  // sectors the missing FAT sectors would describe unreachable, which chains then report.
  std::vector<std::uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  bool listEnded = false;
  const auto add = [&](std::uint32_t sector) {
    if (sector > kLastRegularSector) {
      listEnded = true;
    } else {
      fatSectors.push_back(sector);
    }
  };
  for (std::size_t i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatCount && !listEnded;
       ++i) {
    add(readU32(m_image, 76 + 4 * i));
  }

  // The rest of the FAT's sector list is in a chain of DIFAT sectors, each ending with the
  // number of the next one.
  const std::size_t perDifatSector = m_sectorSize / 4 - 1;
  std::uint32_t difat = readU32(m_image, 68);
  std::vector<bool> seen(m_sectorCount, false);
  while (fatSectors.size() < fatCount && !listEnded && difat <= kLastRegularSector) {
    if (seen.size() <= difat) {
      throw FormatError("DIFAT sector " + std::to_string(difat) + " lies past the end of the file");
    }
    if (seen[difat]) {
      throw FormatError("the DIFAT chain loops back to sector " + std::to_string(difat));
    }
    seen[difat] = true;
    const std::string_view bytes = fullSector(difat, "DIFAT");
    for (std::size_t i = 0; i < perDifatSector && fatSectors.size() < fatCount && !listEnded; ++i) {
      add(readU32(bytes, 4 * i));
    }
    difat = readU32(bytes, m_sectorSize - 4);
  }

  // Entries for sectors past the end of the file can never be followed, so are not kept.
  const std::size_t perFatSector = m_sectorSize / 4;
  m_fat.reserve(std::min<std::size_t>(m_sectorCount, fatSectors.size() * perFatSector));
  for (const std::uint32_t fatSector : fatSectors) {
    if (m_fat.size() == m_sectorCount) break;
    const std::string_view bytes = fullSector(fatSector, "FAT");
    for (std::size_t i = 0; i < perFatSector && m_fat.size() < m_sectorCount; ++i) {
      m_fat.push_back(readU32(bytes, 4 * i));
    }
  }
}

void CompoundFile::readDirectory() {
  const std::vector<std::uint32_t> sectors =
      chain(readU32(m_image, 48), m_fat, kWholeChain, "the directory");
  for (const std::uint32_t index : sectors) {
    const std::string_view bytes = fullSector(index, "directory");
    for (std::size_t offset = 0; offset + kEntrySize <= bytes.size(); offset += kEntrySize) {
      const std::string_view raw = bytes.substr(offset, kEntrySize);
      Entry entry;
      for (std::size_t i = 0; i < 32; ++i) {
        const auto c = static_cast<char16_t>(readU16(raw, 2 * i));
        if (c == 0) break;
        entry.name.push_back(c);
      }
      entry.type = readU8(raw, 66);
      entry.left = readU32(raw, 68);
      entry.right = readU32(raw, 72);
      entry.child = readU32(raw, 76);
      entry.start = readU32(raw, 116);
      entry.size = m_sizesAre32Bit ? readU32(raw, 120) : readU64(raw, 120);
      m_entries.push_back(std::move(entry));
    }
  }
  if (m_entries.empty() || m_entries[0].type != kRootEntry) {
    throw FormatError("the directory does not begin with the root entry");
  }
}

// The root's children form a binary tree through their left and right links; the order of
// the tree does not matter here, only which entries it reaches.
void CompoundFile::findRootChildren() {
  std::vector<bool> seen(m_entries.size(), false);
  std::vector<std::uint32_t> pending{m_entries[0].child};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    if (id == kNoEntry) continue;
    if (id >= m_entries.size() || id == 0) {
      throw FormatError("the directory links to entry " + std::to_string(id) +
                        ", which does not exist");
    }
    if (seen[id]) throw FormatError("the directory tree loops back to entry " + std::to_string(id));
    seen[id] = true;
    m_rootChildren.push_back(id);
    pending.push_back(m_entries[id].left);
    pending.push_back(m_entries[id].right);
  }
}

const CompoundFile::Entry* CompoundFile::findStream(std::string_view name) const {
  for (const std::uint32_t id : m_rootChildren) {
    const Entry& entry = m_entries[id];
    if (entry.type == kStreamEntry && sameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

bool CompoundFile::hasStream(std::string_view name) const { return findStream(name) != nullptr; }

std::string_view CompoundFile::stream(std::string_view name, std::string& storage) const {
  const Entry* entry = findStream(name);
  const std::string what = "stream '" + std::string(name) + "'";
  if (entry == nullptr) throw FormatError("the file has no " + what);
  if (entry->size >= kMiniStreamCutoff) {
    return assemble({m_image, m_sectorSize, m_sectorShift, &m_fat}, entry->start, entry->size, what,
                    storage);
  }

  // Small streams live in 64-byte sectors inside the mini stream, which is the root entry's
  // own data, chained through the mini FAT.
  std::vector<std::uint32_t> miniFat;
  for (const std::uint32_t index :
       chain(readU32(m_image, 60), m_fat, kWholeChain, "the mini FAT")) {
    const std::string_view bytes = fullSector(index, "mini FAT");
    for (std::size_t i = 0; i < m_sectorSize / 4; ++i) miniFat.push_back(readU32(bytes, 4 * i));
  }
  std::string miniStorage;
  const Entry& root = m_entries[0];
  const std::string_view mini = assemble({m_image, m_sectorSize, m_sectorShift, &m_fat}, root.start,
                                         root.size, "the mini stream", miniStorage);
  const std::size_t miniSectors =
      (mini.size() + (std::size_t{1} << kMiniSectorShift) - 1) >> kMiniSectorShift;
  miniFat.resize(std::min(miniFat.size(), miniSectors));
  const std::string_view bytes =
      assemble({mini, 0, kMiniSectorShift, &miniFat}, entry->start, entry->size, what, storage);
  if (bytes.data() == storage.data() || bytes.empty()) return bytes;
  // A view into the mini stream's own storage would not outlive this call.
  storage.assign(bytes);
  return storage;
}

}  // namespace excel::xls
