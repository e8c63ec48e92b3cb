#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cell_listing.h"
#include "excel/automation_error.h"
#include "excel/xlsb/xlsb_source.h"
#include "failure_text.h"
#include "xlsb_test_package.h"
#include "xlsx_test_package.h"

namespace {

using excel_test::listing;
using xlsb_test::bundleSheet;
using xlsb_test::Package;
using xlsb_test::record;
using xlsb_test::rkCell;
using xlsb_test::rowHeader;
using xlsb_test::sheetBin;
using xlsb_test::u32;
using xlsb_test::wide;

// The description openPackage fails with, or "" when it opens.
std::string openFailure(const excel::FileImage& file) {
  return excel_test::failureText([&] { excel::openPackage(file); }, "");
}

// A sheet whose A1 holds `value`.
std::string sheetHolding(std::int32_t value) {
  return sheetBin(rowHeader(0) + rkCell(0, (static_cast<std::uint32_t>(value) << 2) | 2));
}

// The first sheet's A1 as listing() gives it, through openPackage.
std::vector<std::string> firstSheet(const excel::FileImage& file) {
  return listing(*excel::openPackage(file)->loadSheet(0));
}

TEST(XlsbPackage, SheetsComeInWorkbookOrderWithKindAndVisibility) {
  Package package;
  package.sheet(u"Data", sheetHolding(1))
      .sheet(u"Chart 1", "", "chartsheet")
      .sheet(u"Dialog", sheetBin(""), "dialogsheet", 1)
      .sheet(u"Macro1", sheetBin(""), "macrosheet", 2)
      .sheet(u"Caf\u00e9 \U0001F600", sheetBin(""));
  auto source = excel::openPackage(package.file());
  using excel::SheetKind;
  using excel::SheetVisibility;
  const std::vector<std::tuple<std::string, SheetKind, SheetVisibility>> expected = {
      {"Data", SheetKind::Worksheet, SheetVisibility::Visible},
      {"Chart 1", SheetKind::Chart, SheetVisibility::Visible},
      {"Dialog", SheetKind::Dialog, SheetVisibility::Hidden},
      {"Macro1", SheetKind::Macro, SheetVisibility::VeryHidden},
      {"Caf\xC3\xA9 \xF0\x9F\x98\x80", SheetKind::Worksheet, SheetVisibility::Visible},
  };
  const auto& sheets = source->info().sheets;
  ASSERT_EQ(sheets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sheets[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(sheets[i].kind, std::get<1>(expected[i])) << sheets[i].name;
    EXPECT_EQ(sheets[i].visibility, std::get<2>(expected[i])) << sheets[i].name;
  }
  EXPECT_FALSE(source->info().date1904);
  EXPECT_TRUE(excel::openPackage(Package(package).date1904().file())->info().date1904);
}

TEST(XlsbPackage, StylesAndSharedStringsAreRead) {
  Package package;
  package.sheet(u"S", sheetBin(""))
      .styles({0, 14, 164, 0}, {{164, u"0.000"}, {165, u"\"x\"@"}})
      .sharedStrings({u"plain", u"\u6f22\u5b57", u""});
  auto source = excel::openPackage(package.file());
  // The named style's BrtXF (number format 9) is no cell format.
  EXPECT_EQ(source->info().styleFormats, (std::vector<std::uint32_t>{0, 14, 164, 0}));
  const auto& codes = source->info().formatCodes;
  EXPECT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes.at(164), "0.000");
  EXPECT_EQ(codes.at(165), "\"x\"@");

  Package strings;
  strings
      .sheet(u"S",
             sheetBin(rowHeader(0) + xlsb_test::sharedCell(0, 0) + xlsb_test::sharedCell(1, 1) +
                      xlsb_test::sharedCell(2, 2) + xlsb_test::sharedCell(3, 3)))
      .sharedStringsPart(record(159, u32(4) + u32(4)) +
                         record(19, xlsb_test::u8(0) + wide(u"plain")) +
                         // Runs and phonetic text after the string are not part of it.
                         record(19, xlsb_test::u8(3) + wide(u"\u6f22\u5b57") + u32(1) + u32(0) +
                                        wide(u"\u304b\u3093") + u32(0)) +
                         record(19, xlsb_test::u8(0) + wide(u"")) +
                         record(19, xlsb_test::u8(0) + wide(u"last")) + record(160));
  EXPECT_EQ(firstSheet(strings.file()),
            (std::vector<std::string>{"A1='plain'", "B1='\xE6\xBC\xA2\xE5\xAD\x97'", "C1=''",
                                      "D1='last'"}));
}

TEST(XlsbPackage, WorkbookWithoutStylesHasOneGeneralStyle) {
  Package package;
  package.sheet(u"S", sheetBin(rowHeader(0) + rkCell(0, 6, 1)));
  auto source = excel::openPackage(package.file());
  EXPECT_EQ(source->info().styleFormats, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(excel_test::failureText([&] { source->loadSheet(0); }, "style 1 of 1 accepted"),
            "style index 1 out of range in sheet 'S', cell A1");
}

TEST(XlsbPackage, SheetsWithoutARelationshipIdAreLeftOut) {
  Package package;
  package.sheet(u"One", sheetHolding(1))
      .bundle(record(156, u32(0) + u32(7) + u32(0xFFFFFFFF) + wide(u"Module1")))
      .bundle(bundleSheet(0, 8, u"", u"Module2"))
      .sheet(u"Two", sheetHolding(2));
  auto source = excel::openPackage(package.file());
  ASSERT_EQ(source->info().sheets.size(), 2u);
  EXPECT_EQ(source->info().sheets[1].name, "Two");
  EXPECT_EQ(listing(*source->loadSheet(1)), std::vector<std::string>{"A1=2"});
}

TEST(XlsbPackage, PreReleaseSheetRecordsAreRead) {
  // Excel 2007 Beta 2 wrote one more 4-byte field before the relationship id.
  Package package;
  package.bundle(record(156, u32(1) + u32(0) + u32(1) + wide(u"rId1") + wide(u"Old")))
      .part("xl/_rels/workbook.bin.rels",
            std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                xlsx_test::kRelationshipType +
                "worksheet\" Target=\"worksheets/sheet1.bin\"/></Relationships>")
      .part("xl/worksheets/sheet1.bin", sheetHolding(5));
  auto source = excel::openPackage(package.file());
  ASSERT_EQ(source->info().sheets.size(), 1u);
  EXPECT_EQ(source->info().sheets[0].name, "Old");
  EXPECT_EQ(source->info().sheets[0].visibility, excel::SheetVisibility::Hidden);
  EXPECT_EQ(listing(*source->loadSheet(0)), std::vector<std::string>{"A1=5"});
}

struct OpenCase {
  const char* what;
  excel::FileImage file;
  std::string reason;
};

TEST(XlsbPackage, DamagedWorkbookPartsFailToOpenWithTheReason) {
  Package good;
  good.sheet(u"A", sheetBin(""));
  const std::vector<OpenCase> cases = {
      {"workbook part of another kind",
       Package(good).part("xl/workbook.bin", record(129) + record(130)).file(),
       "part xl/workbook.bin is not a binary workbook (it does not begin with BrtBeginBook)"},
      {"empty workbook part", Package(good).part("xl/workbook.bin", "").file(),
       "part xl/workbook.bin is not a binary workbook (it does not begin with BrtBeginBook)"},
      {"no sheets", Package().file(), "the workbook lists no sheets"},
      {"only sheets without a relationship id",
       Package().bundle(bundleSheet(0, 1, u"", u"Module1")).file(), "the workbook lists no sheets"},
      {"sheet record cut short", Package().bundle(record(156, u32(0) + u32(1) + u32(4))).file(),
       "the BrtBundleSh record's relationship id claims 4 characters but only 0 fit in the record"},
      {"sheet record with bytes after the name",
       Package().bundle(record(156, u32(0) + u32(1) + wide(u"rId1") + wide(u"A") + "zz")).file(),
       "the BrtBundleSh record of 28 bytes has 2 bytes after the sheet name"},
      {"sheet without a name", Package().bundle(bundleSheet(0, 1, u"rId1", u"")).file(),
       "sheet 1 of the workbook has no name"},
      {"unknown relationship id", Package().bundle(bundleSheet(0, 1, u"rId9", u"A")).file(),
       "sheet 'A' refers to relationship 'rId9', which the workbook does not define"},
      {"workbook part cut inside a record",
       Package(good).part("xl/workbook.bin", good.workbookBin().substr(0, 12)).file(),
       "part xl/workbook.bin ends inside the body of a record of type 153 (the record at byte 3)"},
      {"shared string cut short",
       Package(good)
           .sharedStringsPart(record(19, xlsb_test::u8(0) + wide(u"ok")) +
                              record(19, xlsb_test::u8(0) + u32(50) + "ab"))
           .file(),
       "the BrtSSTItem record's text claims 50 characters but only 1 fit in the record (shared "
       "string 1)"},
      {"number format cut short", Package(good).stylesPart(record(44, u32(1))).file(),
       "the BrtFmt record of 4 bytes ends inside its format code"},
      {"cell format cut short",
       Package(good).stylesPart(record(617) + record(47, xlsb_test::u16(0))).file(),
       "the BrtXF record of 2 bytes ends inside its number format id"},
      {"missing styles part", Package(good).styles({0}).without("xl/styles.bin").file(),
       "the styles part xl/styles.bin is missing"},
  };
  for (const OpenCase& test : cases) {
    EXPECT_EQ(openFailure(test.file), "Open method of Workbooks class failed: " + test.reason)
        << test.what;
  }
}

}  // namespace
