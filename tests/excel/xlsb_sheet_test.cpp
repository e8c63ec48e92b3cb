#include "excel/xlsb/xlsb_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cell_listing.h"
#include "excel/automation_error.h"
#include "excel/xlsb/xlsb_source.h"
#include "failure_text.h"
#include "trickle_source.h"
#include "xlsb_test_package.h"

namespace {

using excel_test::listing;
using excel_test::TrickleSource;
using namespace xlsb_test;

Package oneSheet(const std::string& records) {
  Package package;
  package.sheet(u"Q3", sheetBin(records)).sharedStrings({u"first", u"second"}).styles({0, 14, 4});
  return package;
}

std::vector<std::string> readSheet(const std::string& records) {
  auto source = excel::openPackage(oneSheet(records).file());
  return listing(*source->loadSheet(0));
}

// The description loadSheet(0) fails with, or "" when it does not fail.
std::string sheetFailure(const std::string& part) {
  Package package;
  package.sheet(u"Q3", part).sharedStrings({u"first", u"second"}).styles({0, 14, 4});
  auto source = excel::openPackage(package.file());
  return excel_test::failureText([&] { source->loadSheet(0); }, "");
}

// Where a record placed first among sheetBin's records starts in the part.
const std::size_t kFirstRecord = sheetBin("").size() - record(146).size() - record(130).size();

std::uint32_t rkInteger(std::int32_t value) { return (static_cast<std::uint32_t>(value) << 2) | 2; }

struct CellCase {
  const char* what;
  std::string records;
  std::vector<std::string> expected;
};

TEST(XlsbSheet, EveryKindOfCellValueIsRead) {
  const std::string row7 = rowHeader(6);
  const std::vector<CellCase> cases = {
      {"RK integer, negative integer, integer / 100",
       row7 + rkCell(0, rkInteger(13)) + rkCell(1, rkInteger(-5)) + rkCell(2, rkInteger(1234) | 1),
       {"A7=13", "B7=-5", "C7=12.34"}},
      {"RK double from its high bits, and / 100",
       row7 + rkCell(0, 0x3FF80000) + rkCell(1, 0x3FF80000 | 1) + rkCell(2, 0xC0240000),
       {"A7=1.5", "B7=0.015", "C7=-10"}},
      {"double", row7 + realCell(3, 1234567.890625), {"D7=1234567.890625"}},
      {"numbers that are not finite show #NUM!",
       row7 + realCell(0, std::numeric_limits<double>::quiet_NaN()) + rkCell(1, 0x7FF00000) +
           rkCell(2, 0xFFF80001),
       {"A7=#NUM!", "B7=#NUM!", "C7=#NUM!"}},
      {"shared strings", row7 + sharedCell(0, 1) + sharedCell(1, 0), {"A7='second'", "B7='first'"}},
      {"inline strings: accents, a surrogate pair, a lone surrogate, empty",
       row7 + textCell(0, u"Caf\u00e9 \u65e5") + textCell(1, u"\U0001F600") +
           textCell(2, std::u16string(1, char16_t(0xD800)) + u"x") + textCell(3, u""),
       {"A7='Caf\xC3\xA9 \xE6\x97\xA5'", "B7='\xF0\x9F\x98\x80'", "C7='\xEF\xBF\xBDx'", "D7=''"}},
      {"rich string without its runs",
       row7 + record(62, cell(0, 0) + u8(1) + wide(u"rich") + u32(1) + u16(0) + u16(1)),
       {"A7='rich'"}},
      {"booleans and errors",
       row7 + record(4, cell(0, 0) + u8(1)) + record(4, cell(1, 0) + u8(0)) +
           record(3, cell(2, 0) + u8(0x07)) + record(3, cell(3, 0) + u8(0x2A)) +
           record(3, cell(4, 0) + u8(0x2B)),
       {"A7=TRUE", "B7=FALSE", "C7=#DIV/0!", "D7=#N/A", "E7=#GETTING_DATA"}},
      {"formulas show their cached results",
       row7 + record(9, cell(0, 0) + f64(0.5) + formulaTail()) +
           record(8, cell(1, 0) + wide(u"abc") + formulaTail()) +
           record(10, cell(2, 0) + u8(1) + formulaTail()) +
           record(11, cell(3, 0) + u8(0x1D) + formulaTail()),
       {"A7=0.5", "B7='abc'", "C7=TRUE", "D7=#NAME?"}},
      {"blank cells are not stored, whatever their style",
       row7 + record(1, cell(0, 1)) + record(1, cell(1, 999)),
       {}},
      {"style indexes; the high byte of the style field is not part of it",
       row7 + rkCell(0, rkInteger(1), 2) + rkCell(1, rkInteger(2), 0x01000001),
       {"A7=1 s2", "B7=2 s1"}},
      {"cells belong to the last row header, whatever the order of rows",
       rowHeader(2) + rkCell(1, rkInteger(2)) + rowHeader(0) + rkCell(2, rkInteger(1)) +
           rkCell(0, rkInteger(0)),
       {"A1=0", "C1=1", "B3=2"}},
      {"a cell given twice keeps its last value",
       rowHeader(0) + rkCell(0, rkInteger(1)) + rowHeader(0) + sharedCell(0, 0),
       {"A1='first'"}},
      {"the last row and column",
       rowHeader(1048575) + rkCell(16383, rkInteger(9)),
       {"XFD1048576=9"}},
      {"records the reader does not know are skipped, long ones too",
       record(2000, std::string(300000, 'x')) + row7 + record(0x3FFF) + rkCell(0, rkInteger(4)),
       {"A7=4"}},
      {"a string longer than the reader's buffer",
       row7 + textCell(0, std::u16string(300000, u'z')),
       {"A7='" + std::string(300000, 'z') + "'"}},
      {"merged areas keep only their top-left value",
       rowHeader(0) + rkCell(0, rkInteger(1)) + rkCell(1, rkInteger(2)) + rowHeader(1) +
           rkCell(0, rkInteger(3)) + record(177, u32(1)) + mergeCell(0, 1, 0, 1) + record(178),
       {"A1=1"}},
  };
  for (const CellCase& test : cases) {
    EXPECT_EQ(readSheet(test.records), test.expected) << test.what;
  }
}

struct DamageCase {
  const char* what;
  std::string part;
  std::string expected;
};

TEST(XlsbSheet, DamagedCellsAreNamedWithSheetAndCell) {
  const std::string row7 = rowHeader(6);
  const std::string at = std::to_string(kFirstRecord);
  const std::string afterRow = std::to_string(kFirstRecord + row7.size());
  const std::vector<DamageCase> cases = {
      {"shared-string index past the table", sheetBin(row7 + sharedCell(1, 812)),
       "shared-string index 812 out of range in sheet 'Q3', cell B7"},
      {"style index past the cell formats", sheetBin(row7 + rkCell(1, 2, 3)),
       "style index 3 out of range in sheet 'Q3', cell B7"},
      {"largest style index", sheetBin(row7 + realCell(1, 1, 0xFFFFFFFF)),
       "style index 16777215 out of range in sheet 'Q3', cell B7"},
      {"unknown error code", sheetBin(row7 + record(3, cell(1, 0) + u8(5))),
       "unknown error code 0x05 in sheet 'Q3', cell B7"},
      {"truth value that is not one",
       sheetBin(row7 + record(10, cell(1, 0) + u8(2) + formulaTail())),
       "invalid truth value 2 in sheet 'Q3', cell B7"},
      {"cell record too short for its value", sheetBin(row7 + record(7, cell(1, 0) + u16(1))),
       "the BrtCellIsst record of 10 bytes ends inside its shared-string index in sheet 'Q3', "
       "cell B7"},
      {"string longer than its record",
       sheetBin(row7 + record(6, cell(1, 0) + u32(1000) + u16('a') + u16('b'))),
       "the BrtCellSt record's text claims 1000 characters but only 2 fit in the record in "
       "sheet 'Q3', cell B7"},
      {"string count near 2^32", sheetBin(row7 + record(8, cell(1, 0) + u32(0xFFFFFFF0))),
       "the BrtFmlaString record's text claims 4294967280 characters but only 0 fit in the "
       "record in sheet 'Q3', cell B7"},
      {"cell record too short for its column", sheetBin(row7 + record(5, u16(1))),
       "the BrtCellReal record of 2 bytes ends inside its column in sheet 'Q3' at byte " +
           afterRow + " of part xl/worksheets/sheet1.bin"},
      {"column beyond the sheet", sheetBin(row7 + rkCell(16384, 2)),
       "column 16385 out of range in sheet 'Q3', row 7"},
      {"row beyond the sheet", sheetBin(rowHeader(1048576)),
       "row number 1048577 out of range in sheet 'Q3' at byte " + at +
           " of part xl/worksheets/sheet1.bin"},
      {"row header too short", sheetBin(record(0, u16(1))),
       "the BrtRowHdr record of 2 bytes ends inside its row number in sheet 'Q3' at byte " + at +
           " of part xl/worksheets/sheet1.bin"},
      {"cell before any row header", sheetBin(rkCell(0, 2)),
       "a cell record before any row header in sheet 'Q3' at byte " + at +
           " of part xl/worksheets/sheet1.bin"},
      {"merged area beyond the sheet", sheetBin(mergeCell(0, 1048576, 0, 1)),
       "a merged area reaches past the sheet's last row or column in sheet 'Q3' at byte " + at +
           " of part xl/worksheets/sheet1.bin"},
      {"merged area record too short", sheetBin(record(176, u32(0))),
       "the BrtMergeCell record of 4 bytes ends inside its merged area in sheet 'Q3' at byte " +
           at + " of part xl/worksheets/sheet1.bin"},
  };
  for (const DamageCase& test : cases) {
    EXPECT_EQ(sheetFailure(test.part), test.expected) << test.what;
  }
}

TEST(XlsbSheet, PartsCutShortOrWithBadHeadersAreNamedWithTheSheet) {
  const std::string start = record(129) + rowHeader(0);
  const std::string at = std::to_string(start.size());
  const std::vector<DamageCase> cases = {
      {"ends after a type byte that says another follows", start + "\x82",
       "part xl/worksheets/sheet1.bin ends inside a record header (the record at byte " + at +
           ") in sheet 'Q3'"},
      {"ends before the size", start + "\x02",
       "part xl/worksheets/sheet1.bin ends inside a record header (the record at byte " + at +
           ") in sheet 'Q3'"},
      {"type of three bytes", start + "\x82\x81\x01",
       "part xl/worksheets/sheet1.bin has a record type of more than two bytes at byte " + at +
           " in sheet 'Q3'"},
      {"size of five bytes", start + "\x02\xFF\xFF\xFF\xFF\x01",
       "part xl/worksheets/sheet1.bin has a record size of more than four bytes at byte " + at +
           " in sheet 'Q3'"},
      {"body shorter than its size", start + header(2, 12) + cell(0, 0),
       "part xl/worksheets/sheet1.bin ends inside the body of a record of type 2 (the record at "
       "byte " +
           at + ") in sheet 'Q3'"},
      {"the largest size a header can give, over a few bytes",
       start + "\x02\xFF\xFF\xFF\x7F" + std::string(40, '\0'),
       "part xl/worksheets/sheet1.bin ends inside the body of a record of type 2 (the record at "
       "byte " +
           at + ") in sheet 'Q3'"},
      {"an unknown record cut short is reported too", start + header(3000, 1000) + "abc",
       "part xl/worksheets/sheet1.bin ends inside the body of a record of type 3000 (the record "
       "at byte " +
           at + ") in sheet 'Q3'"},
  };
  for (const DamageCase& test : cases) {
    EXPECT_EQ(sheetFailure(test.part), test.expected) << test.what;
  }
}

TEST(XlsbSheet, RecordsStraddlingReadsAreReadAlike) {
  const std::string part =
      sheetBin(rowHeader(0) + textCell(0, std::u16string(70000, u'w')) +
               record(0x3FFF, std::string(200, 'x')) + rowHeader(200) + realCell(2, 0.25) +
               sharedCell(3, 1) + record(3000, std::string(400000, 'y')) + textCell(4, u"end"));
  excel::StringPool strings;
  strings.add("first");
  strings.add("second");
  const excel::xlsx::SheetContext context{"Q3", &strings, 1, false};
  const std::vector<std::string> expected = {"A1='" + std::string(70000, 'w') + "'", "C201=0.25",
                                             "D201='second'", "E201='end'"};
  for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, part.size()}) {
    TrickleSource source(part, step);
    EXPECT_EQ(listing(*excel::xlsb::readSheetBin(source, "sheet.bin", context)), expected)
        << "reads of " << step << " bytes";
  }
}

TEST(XlsbSheet, SheetPartsThatInflateLikeZipBombsAreRefused) {
  excel::xlsx::PackageLimits limits;
  limits.sheet = {4096 * excel::xlsx::kMiB, excel::xlsx::kMiB, 250};
  auto source = excel::xlsb::openXlsbPackage(
      oneSheet(rowHeader(0) + record(3000, std::string(8 << 20, '\0'))).file(), limits);
  try {
    source->loadSheet(0);
    ADD_FAILURE() << "a part of 8 MiB of zeros was read";
  } catch (const excel::AutomationError& error) {
    EXPECT_EQ(error.description(),
              "part xl/worksheets/sheet1.bin inflates more than 250 times its compressed size and "
              "is refused as a ZIP bomb in sheet 'Q3'");
  }
}

TEST(XlsbSheet, ChartSheetsLoadEmptyWithoutTheirPartBeingRead) {
  Package package;
  package.sheet(u"Data", sheetBin(rowHeader(0) + rkCell(0, rkInteger(1))))
      .sheet(u"Chart1", "not records at all", "chartsheet");
  auto source = excel::openPackage(package.file());
  ASSERT_EQ(source->info().sheets.size(), 2u);
  EXPECT_EQ(source->info().sheets[1].kind, excel::SheetKind::Chart);
  EXPECT_TRUE(source->loadSheet(1)->empty());
  EXPECT_EQ(listing(*source->loadSheet(0)), std::vector<std::string>{"A1=1"});
}

}  // namespace
