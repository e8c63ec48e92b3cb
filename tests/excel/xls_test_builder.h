#pragma once

// Builds BIFF8 records, workbook streams and compound files byte by byte for the .xls
// reader's tests, so that every case (and every kind of damage) is spelled out in the test.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xls_test {

inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

inline void putDouble(std::string& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put32(out, static_cast<std::uint32_t>(bits));
  put32(out, static_cast<std::uint32_t>(bits >> 32));
}

inline void set32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  std::string four;
  put32(four, value);
  bytes.replace(offset, 4, four);
}

inline std::string record(std::uint16_t type, std::string_view body) {
  std::string out;
  put16(out, type);
  put16(out, static_cast<std::uint32_t>(body.size()));
  out.append(body);
  return out;
}

// The characters of an 8-bit string: every byte is one character U+0000-U+00FF.
inline std::string chars8(std::string_view latin1) { return std::string(latin1); }

// The characters of a 16-bit string, UTF-16LE.
inline std::string chars16(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) put16(out, c);
  return out;
}

// XLUnicodeString of 8-bit characters.
inline std::string string8(std::string_view latin1) {
  std::string out;
  put16(out, static_cast<std::uint32_t>(latin1.size()));
  out.push_back('\0');
  return out + chars8(latin1);
}

// XLUnicodeString of 16-bit characters.
inline std::string string16(std::u16string_view text) {
  std::string out;
  put16(out, static_cast<std::uint32_t>(text.size()));
  out.push_back('\1');
  return out + chars16(text);
}

inline std::string cellHeader(std::uint16_t row, std::uint16_t column, std::uint16_t style) {
  std::string out;
  put16(out, row);
  put16(out, column);
  put16(out, style);
  return out;
}

inline std::string bof(std::uint16_t substreamType, std::uint16_t version = 0x0600) {
  std::string body;
  put16(body, version);
  put16(body, substreamType);
  put16(body, 0x0DBB);  // build
  put16(body, 0x07CC);  // year
  put32(body, 0);
  put32(body, 0x06);
  return record(0x0809, body);
}

inline std::string eof() { return record(0x000A, {}); }

inline std::string xf(std::uint16_t formatId) {
  std::string body;
  put16(body, 0);  // font
  put16(body, formatId);
  body.append(16, '\0');
  return record(0x00E0, body);
}

// `count` XF records, all with General.
inline std::string xfs(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += xf(0);
  return out;
}

inline std::string format(std::uint16_t id, std::string_view code) {
  std::string body;
  put16(body, id);
  return record(0x041E, body + string8(code));
}

inline std::string dateMode(bool date1904) {
  std::string body;
  put16(body, date1904 ? 1 : 0);
  return record(0x0022, body);
}

inline std::string boundSheet(std::uint32_t offset, std::uint8_t visibility, std::uint8_t type,
                              std::string_view name) {
  std::string body;
  put32(body, offset);
  body.push_back(static_cast<char>(visibility));
  body.push_back(static_cast<char>(type));
  body.push_back(static_cast<char>(name.size()));
  body.push_back('\0');
  return record(0x0085, body + chars8(name));
}

// An SST record holding `strings` (already encoded XLUnicodeRichExtendedString bodies).
inline std::string sstBody(const std::vector<std::string>& strings) {
  std::string body;
  put32(body, static_cast<std::uint32_t>(strings.size()));
  put32(body, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) body += s;
  return body;
}

inline std::string number(std::uint16_t row, std::uint16_t column, double value,
                          std::uint16_t style = 0) {
  std::string body = cellHeader(row, column, style);
  putDouble(body, value);
  return record(0x0203, body);
}

inline std::string rk(std::uint16_t row, std::uint16_t column, std::uint32_t value,
                      std::uint16_t style = 0) {
  std::string body = cellHeader(row, column, style);
  put32(body, value);
  return record(0x027E, body);
}

inline std::string labelSst(std::uint16_t row, std::uint16_t column, std::uint32_t index,
                            std::uint16_t style = 0) {
  std::string body = cellHeader(row, column, style);
  put32(body, index);
  return record(0x00FD, body);
}

inline std::string boolErr(std::uint16_t row, std::uint16_t column, std::uint8_t value,
                           bool isError, std::uint16_t style = 0) {
  std::string body = cellHeader(row, column, style);
  body.push_back(static_cast<char>(value));
  body.push_back(isError ? '\1' : '\0');
  return record(0x0205, body);
}

// A FORMULA record whose cached result is the 8 bytes `result`, with an empty expression.
inline std::string formula(std::uint16_t row, std::uint16_t column, std::string_view result,
                           std::uint16_t style = 0) {
  std::string body = cellHeader(row, column, style);
  body.append(result);
  put16(body, 0);  // flags
  put32(body, 0);  // chn
  put16(body, 0);  // empty expression
  return record(0x0006, body);
}

inline std::string numberResult(double value) {
  std::string out;
  putDouble(out, value);
  return out;
}

// A non-number cached result: type (0 text, 1 boolean, 2 error, 3 empty text) and value.
inline std::string specialResult(std::uint8_t type, std::uint8_t value = 0) {
  std::string out(8, '\0');
  out[0] = static_cast<char>(type);
  out[2] = static_cast<char>(value);
  out[6] = '\xFF';
  out[7] = '\xFF';
  return out;
}

struct SheetSpec {
  std::string name;
  std::string body;                // the records between the sheet's BOF and EOF
  std::uint8_t type = 0;           // BOUNDSHEET: 0 worksheet, 1 macro, 2 chart, 6 VBA module
  std::uint8_t visibility = 0;     // 0 visible, 1 hidden, 2 very hidden
  std::uint16_t bofType = 0x0010;  // the sheet BOF's substream type
};

// A whole BIFF8 workbook stream: globals (BOF, `globals`, one BOUNDSHEET per sheet, EOF),
// then each sheet's substream, with the BOUNDSHEET offsets worked out.
inline std::string workbookStream(std::string_view globals, const std::vector<SheetSpec>& sheets) {
  std::size_t offset = bof(0x0005).size() + globals.size() + eof().size();
  for (const SheetSpec& sheet : sheets) offset += boundSheet(0, 0, 0, sheet.name).size();
  std::string head = bof(0x0005) + std::string(globals);
  std::string tail;
  for (const SheetSpec& sheet : sheets) {
    head += boundSheet(static_cast<std::uint32_t>(offset + tail.size()), sheet.visibility,
                       sheet.type, sheet.name);
    tail += bof(sheet.bofType) + sheet.body + eof();
  }
  return head + eof() + tail;
}

struct CfbEntry {
  std::string name;
  std::string data;
  bool storage = false;
  int parent = -1;  // index of the storage holding it; -1 for the root
};

struct CfbOptions {
  unsigned sectorShift = 9;
  std::size_t extraFatSectors = 0;  // more FAT sectors than needed, to force a DIFAT chain
  bool interleave = false;          // scatter the sectors of the large streams
};

struct CfbFile {
  std::string bytes;
  std::size_t sectorSize = 512;
  std::vector<std::vector<std::uint32_t>> chains;  // regular sectors per entry
  std::vector<std::uint32_t> fatSectors;
  std::vector<std::uint32_t> difatSectors;
  std::uint32_t directorySector = 0;

  std::size_t sectorOffset(std::uint32_t sector) const { return (sector + 1) * sectorSize; }
  std::size_t fatEntryOffset(std::uint32_t sector) const {
    const std::size_t perSector = sectorSize / 4;
    return sectorOffset(fatSectors[sector / perSector]) + (sector % perSector) * 4;
  }
  // Offset of directory entry `index` (0 is the root; entry i of the input is i + 1).
  std::size_t entryOffset(std::size_t index) const {
    return sectorOffset(directorySector) + index * 128;
  }
};

inline CfbFile buildCompoundFile(const std::vector<CfbEntry>& entries,
                                 const CfbOptions& options = {}) {
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNone = 0xFFFFFFFF;
  CfbFile file;
  const std::size_t ss = std::size_t{1} << options.sectorShift;
  file.sectorSize = ss;
  file.chains.resize(entries.size());
  std::vector<std::uint32_t> fat;
  std::uint32_t nextSector = 0;
  const auto chainOf = [&](std::size_t sectors) {
    std::vector<std::uint32_t> chain;
    for (std::size_t i = 0; i < sectors; ++i) chain.push_back(nextSector++);
    return chain;
  };

  // Large streams, sequential or round-robin.
  std::vector<std::size_t> large;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].storage && entries[i].data.size() >= 4096) large.push_back(i);
  }
  if (options.interleave) {
    bool more = true;
    for (std::size_t round = 0; more; ++round) {
      more = false;
      for (const std::size_t i : large) {
        if (round * ss < entries[i].data.size()) {
          file.chains[i].push_back(nextSector++);
          more = true;
        }
      }
    }
  } else {
    for (const std::size_t i : large) {
      file.chains[i] = chainOf((entries[i].data.size() + ss - 1) / ss);
    }
  }

  // Small streams in the mini stream.
  std::string mini;
  std::vector<std::uint32_t> miniFat;
  std::vector<std::uint32_t> miniStart(entries.size(), kEnd);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& data = entries[i].data;
    if (entries[i].storage || data.empty() || data.size() >= 4096) continue;
    const std::size_t count = (data.size() + 63) / 64;
    miniStart[i] = static_cast<std::uint32_t>(miniFat.size());
    for (std::size_t k = 0; k < count; ++k) {
      miniFat.push_back(k + 1 < count ? static_cast<std::uint32_t>(miniFat.size() + 1) : kEnd);
    }
    mini += data;
    mini.resize(miniFat.size() * 64, '\0');
  }
  const std::vector<std::uint32_t> miniChain = chainOf((mini.size() + ss - 1) / ss);
  const std::size_t entryCount = entries.size() + 1;
  const std::vector<std::uint32_t> dirChain = chainOf((entryCount * 128 + ss - 1) / ss);
  const std::vector<std::uint32_t> miniFatChain = chainOf((miniFat.size() * 4 + ss - 1) / ss);
  file.directorySector = dirChain[0];

  std::size_t fatCount = 1, difatCount = 0;
  while (true) {
    difatCount = fatCount > 109 ? (fatCount - 109 + ss / 4 - 2) / (ss / 4 - 1) : 0;
    if (fatCount * (ss / 4) >= nextSector + fatCount + difatCount) break;
    ++fatCount;
  }
  fatCount += options.extraFatSectors;
  difatCount = fatCount > 109 ? (fatCount - 109 + ss / 4 - 2) / (ss / 4 - 1) : 0;
  for (std::size_t i = 0; i < fatCount; ++i) file.fatSectors.push_back(nextSector++);
  for (std::size_t i = 0; i < difatCount; ++i) file.difatSectors.push_back(nextSector++);

  fat.assign(fatCount * (ss / 4), kFree);
  const auto link = [&](const std::vector<std::uint32_t>& chain) {
    for (std::size_t k = 0; k < chain.size(); ++k) {
      fat[chain[k]] = k + 1 < chain.size() ? chain[k + 1] : kEnd;
    }
  };
  for (const auto& chain : file.chains) link(chain);
  link(miniChain);
  link(dirChain);
  link(miniFatChain);
  for (const std::uint32_t s : file.fatSectors) fat[s] = 0xFFFFFFFD;
  for (const std::uint32_t s : file.difatSectors) fat[s] = 0xFFFFFFFC;

  std::string sectors(nextSector * ss, '\0');
  const auto write = [&](const std::vector<std::uint32_t>& chain, std::string_view data) {
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const std::string_view piece = data.substr(std::min(data.size(), k * ss), ss);
      sectors.replace(chain[k] * ss, piece.size(), piece);
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) write(file.chains[i], entries[i].data);
  write(miniChain, mini);
  std::string miniFatBytes;
  for (const std::uint32_t v : miniFat) put32(miniFatBytes, v);
  write(miniFatChain, miniFatBytes);
  std::string fatBytes;
  for (const std::uint32_t v : fat) put32(fatBytes, v);
  write(file.fatSectors, fatBytes);

  // DIFAT sectors: the FAT sectors past the header's 109, then the next DIFAT sector.
  for (std::size_t d = 0; d < difatCount; ++d) {
    std::string bytes;
    for (std::size_t k = 0; k < ss / 4 - 1; ++k) {
      const std::size_t index = 109 + d * (ss / 4 - 1) + k;
      put32(bytes, index < fatCount ? file.fatSectors[index] : kFree);
    }
    put32(bytes, d + 1 < difatCount ? file.difatSectors[d + 1] : kEnd);
    sectors.replace(file.difatSectors[d] * ss, ss, bytes);
  }

  // Directory: the root, then one entry per input entry; each storage's children are chained
  // through their right links.
  std::vector<std::uint32_t> child(entryCount, kNone), right(entryCount, kNone);
  std::vector<std::uint32_t> last(entryCount, kNone);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t parent = static_cast<std::size_t>(entries[i].parent + 1);
    const auto id = static_cast<std::uint32_t>(i + 1);
    if (last[parent] == kNone) {
      child[parent] = id;
    } else {
      right[last[parent]] = id;
    }
    last[parent] = id;
  }
  std::string directory;
  const auto putEntry = [&](std::string_view name, std::uint8_t type, std::size_t id,
                            std::uint32_t start, std::uint64_t size) {
    std::string entry;
    for (const char c : name) put16(entry, static_cast<unsigned char>(c));
    entry.resize(64, '\0');
    put16(entry, static_cast<std::uint32_t>(name.empty() ? 0 : (name.size() + 1) * 2));
    entry.push_back(static_cast<char>(type));
    entry.push_back('\1');  // black
    put32(entry, kNone);
    put32(entry, id < entryCount ? right[id] : kNone);
    put32(entry, id < entryCount ? child[id] : kNone);
    entry.append(16 + 4 + 16, '\0');
    put32(entry, start);
    put32(entry, static_cast<std::uint32_t>(size));
    put32(entry, static_cast<std::uint32_t>(size >> 32));
    directory += entry;
  };
  putEntry("Root Entry", 5, 0, miniChain.empty() ? kEnd : miniChain[0], mini.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const CfbEntry& e = entries[i];
    std::uint32_t start = kEnd;
    if (!file.chains[i].empty()) start = file.chains[i][0];
    if (miniStart[i] != kEnd) start = miniStart[i];
    putEntry(e.name, e.storage ? 1 : 2, i + 1, e.storage ? 0 : start,
             e.storage ? 0 : e.data.size());
  }
  while (directory.size() % ss != 0) putEntry("", 0, entryCount, 0, 0);
  write(dirChain, directory);

  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header.append(16, '\0');
  put16(header, 0x003E);
  put16(header, options.sectorShift == 12 ? 4 : 3);
  put16(header, 0xFFFE);
  put16(header, options.sectorShift);
  put16(header, 6);
  header.append(6, '\0');
  put32(header, options.sectorShift == 12 ? static_cast<std::uint32_t>(dirChain.size()) : 0);
  put32(header, static_cast<std::uint32_t>(fatCount));
  put32(header, dirChain[0]);
  put32(header, 0);
  put32(header, 4096);
  put32(header, miniFatChain.empty() ? kEnd : miniFatChain[0]);
  put32(header, static_cast<std::uint32_t>(miniFatChain.size()));
  put32(header, difatCount > 0 ? file.difatSectors[0] : kEnd);
  put32(header, static_cast<std::uint32_t>(difatCount));
  for (std::size_t i = 0; i < 109; ++i) put32(header, i < fatCount ? file.fatSectors[i] : kFree);
  header.resize(ss, '\0');
  file.bytes = header + sectors;
  return file;
}

// A compound file whose root holds one stream, "Workbook", with `stream` in it.
inline std::string xlsFile(const std::string& stream) {
  return buildCompoundFile({{"Workbook", stream}}).bytes;
}

}  // namespace xls_test
