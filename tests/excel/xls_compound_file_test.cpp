#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "excel/xls/compound_file.h"
#include "excel/xls/format_error.h"
#include "xls_test_builder.h"

namespace {

using excel::xls::CompoundFile;
using excel::xls::FormatError;
using namespace xls_test;

std::string pattern(std::size_t size, int seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return out;
}

std::string readStream(const CompoundFile& file, std::string_view name) {
  std::string storage;
  return std::string(file.stream(name, storage));
}

TEST(XlsCompoundFile, StreamsReadBackInEveryLayout) {
  const struct {
    const char* name;
    CfbOptions options;
  } layouts[] = {
      {"512-byte sectors", {}},
      {"4096-byte sectors", {12, 0, false}},
      {"scattered sectors", {9, 0, true}},
      {"FAT listed through a DIFAT chain", {9, 240, false}},
  };
  const std::string big = pattern(70000, 1);
  const std::string other = pattern(5000, 2);
  const std::string small = pattern(200, 3);
  const std::string tiny = pattern(64, 4);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const CfbFile built = buildCompoundFile(
        {{"Workbook", big}, {"Other", other}, {"Small", small}, {"Tiny", tiny}, {"Empty", ""}},
        layout.options);
    const CompoundFile file(built.bytes);
    EXPECT_TRUE(file.hasStream("WORKBOOK"));
    EXPECT_FALSE(file.hasStream("Book"));
    EXPECT_EQ(readStream(file, "workbook"), big);
    EXPECT_EQ(readStream(file, "Other"), other);
    EXPECT_EQ(readStream(file, "Small"), small);
    EXPECT_EQ(readStream(file, "Tiny"), tiny);
    EXPECT_EQ(readStream(file, "Empty"), "");
  }
}

TEST(XlsCompoundFile, StreamInsideAStorageIsNotARootStream) {
  const CfbFile built = buildCompoundFile({{"MBD0001", "", true}, {"Workbook", "x", false, 0}});
  const CompoundFile file(built.bytes);
  EXPECT_FALSE(file.hasStream("Workbook"));
}

TEST(XlsCompoundFile, DamageIsNamed) {
  const std::string big = pattern(20000, 6);
  const std::string small = pattern(300, 7);
  const struct {
    const char* name;
    CfbOptions options;
    std::function<void(CfbFile&)> damage;
    const char* stream;
    const char* message;  // part of the error text
  } cases[] = {
      {"header cut short",
       {},
       [](CfbFile& f) { f.bytes.resize(300); },
       nullptr,
       "cut short inside its header"},
      {"wrong byte order", {}, [](CfbFile& f) { f.bytes[28] = 0; }, nullptr, "byte-order"},
      {"unknown sector size",
       {},
       [](CfbFile& f) { f.bytes[30] = 10; },
       nullptr,
       "unknown sector size"},
      {"more FAT sectors than the file holds",
       {},
       [](CfbFile& f) { set32(f.bytes, 44, 100000); },
       nullptr,
       "declares 100000 FAT sectors"},
      {"FAT sector past the end of the file",
       {},
       [](CfbFile& f) { set32(f.bytes, 76, 5000); },
       nullptr,
       "FAT sector 5000 lies past the end of the file"},
      {"DIFAT chain loops",
       {9, 240, false},
       [](CfbFile& f) {
         set32(f.bytes, f.sectorOffset(f.difatSectors[0]) + f.sectorSize - 4, f.difatSectors[0]);
       },
       nullptr,
       "DIFAT chain loops back"},
      {"directory chain loops",
       {},
       [](CfbFile& f) { set32(f.bytes, f.fatEntryOffset(f.directorySector), f.directorySector); },
       nullptr,
       "the directory loops back"},
      {"directory tree loops",
       {},
       [](CfbFile& f) { set32(f.bytes, f.entryOffset(2) + 72, 1); },
       nullptr,
       "directory tree loops back to entry 1"},
      {"directory links past its end",
       {},
       [](CfbFile& f) { set32(f.bytes, f.entryOffset(1) + 68, 77); },
       nullptr,
       "links to entry 77"},
      {"first entry is not the root",
       {},
       [](CfbFile& f) { f.bytes[f.entryOffset(0) + 66] = 1; },
       nullptr,
       "does not begin with the root entry"},
      {"stream chain loops",
       {},
       [](CfbFile& f) { set32(f.bytes, f.fatEntryOffset(f.chains[0][5]), f.chains[0][2]); },
       "Workbook",
       "stream 'Workbook' loops back to sector"},
      {"stream chain ends early",
       {},
       [](CfbFile& f) { set32(f.bytes, f.fatEntryOffset(f.chains[0][3]), 0xFFFFFFFE); },
       "Workbook",
       "stream 'Workbook' is cut short: its sector chain ends after 4 of 40 sectors"},
      {"stream chain reaches a free sector",
       {},
       [](CfbFile& f) { set32(f.bytes, f.fatEntryOffset(f.chains[0][3]), 0xFFFFFFFF); },
       "Workbook",
       "leads to a free-sector mark"},
      {"stream larger than the file",
       {},
       [](CfbFile& f) { set32(f.bytes, f.entryOffset(1) + 120, 0x7FFFFFF0); },
       "Workbook",
       "declares 2147483632 bytes, more than the file holds"},
      {"file cut inside the stream",
       {},
       [](CfbFile& f) { f.bytes.resize(f.sectorOffset(f.chains[0][30]) + 100); },
       "Workbook",
       "past the end of the file"},
      {"small stream's mini chain loops",
       {},
       [](CfbFile& f) {
         // The mini FAT sector follows the directory; its entry 1 is Small's second sector.
         set32(f.bytes, f.sectorOffset(f.directorySector + 1) + 4, 0);
       },
       "Small",
       "stream 'Small' loops back to sector 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CfbFile built = buildCompoundFile({{"Workbook", big}, {"Small", small}}, c.options);
    c.damage(built);
    try {
      const CompoundFile file(built.bytes);
      if (c.stream != nullptr) readStream(file, c.stream);
      ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(XlsCompoundFile, VersionThreeIgnoresTheHighHalfOfAStreamSize) {
  CfbFile built = buildCompoundFile({{"Workbook", pattern(5000, 8)}});
  set32(built.bytes, built.entryOffset(1) + 124, 0xDEADBEEF);
  const CompoundFile file(built.bytes);
  EXPECT_EQ(readStream(file, "Workbook").size(), 5000u);
}

TEST(XlsCompoundFile, FatListEndingBeforeTheDeclaredCountStillReads) {
  CfbFile built = buildCompoundFile({{"Workbook", pattern(5000, 9)}});
  set32(built.bytes, 44, static_cast<std::uint32_t>(built.fatSectors.size() + 2));
  const CompoundFile file(built.bytes);
  EXPECT_EQ(readStream(file, "Workbook"), pattern(5000, 9));
}

}  // namespace
