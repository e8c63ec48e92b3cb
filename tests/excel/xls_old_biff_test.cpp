// The reader of Excel 5.0/95 (BIFF5/7) workbooks and of BIFF2, BIFF3 and BIFF4 files: every
// cell record of each version, code pages, per-sheet formats, BIFF4 workbooks, and damage.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "excel/automation_error.h"
#include "excel/workbook_file.h"
#include "excel/workbook_source.h"
#include "tests/excel/cell_listing.h"
#include "tests/excel/failure_text.h"
#include "tests/excel/xls_old_biff_builder.h"

namespace {

using excel::AutomationError;
using excel::SheetKind;
using excel::SheetVisibility;
using excel::WorkbookSource;
using namespace old_biff;

constexpr std::string_view kOpenFailed = "Open method of Workbooks class failed: ";
constexpr std::string_view kDamaged =
    "Open method of Workbooks class failed: the file is damaged: ";

std::unique_ptr<WorkbookSource> open(const std::string& bytes) {
  return excel::openXls(excel::fileImage(std::string(bytes)),
                        {"wrong", std::string(excel::kDefaultWorkbookPassword)});
}

std::string openError(const std::string& bytes) {
  return excel_test::failureText([&] { open(bytes); }, "(opened)");
}

std::string loadError(const std::string& bytes, std::size_t index = 0) {
  const auto workbook = open(bytes);
  return excel_test::failureText([&] { workbook->loadSheet(index); }, "(loaded)");
}

// The cells of sheet `index`, in listing()'s tagged notation ("B2=n:1", "@3" for a style).
std::vector<std::string> listing(WorkbookSource& workbook, std::size_t index = 0) {
  return excel_test::listing(*workbook.loadSheet(index), excel_test::Notation::Tagged);
}

// The code of the number format that cell style `style` has.
std::string formatOf(const WorkbookSource& workbook, std::uint32_t style) {
  const excel::WorkbookInfo& info = workbook.info();
  const std::uint32_t id = info.styleFormats.at(style);
  const auto it = info.formatCodes.find(id);
  return it == info.formatCodes.end() ? "id " + std::to_string(id) : it->second;
}

std::string oneBiff5Sheet(std::string_view globals, std::string_view body) {
  return biff5File(biff5Stream(globals, {{"S", std::string(body)}}));
}

std::string mulRk(std::uint16_t row, std::uint16_t first, std::uint16_t xf,
                  const std::vector<std::uint32_t>& values) {
  std::string body;
  put16(body, row);
  put16(body, first);
  for (const std::uint32_t v : values) {
    put16(body, xf);
    put32(body, v);
  }
  put16(body, static_cast<std::uint32_t>(first + values.size() - 1));
  return record(0x00BD, body);
}

TEST(XlsOldBiff, Biff5WorkbookReadsItsSheetsAndEveryCellRecord) {
  const std::string globals =
      codePage(1252) + dateMode(true) + format4(164, "0.000") + xf5(0) + xf5(164);
  const std::string body =
      number(0, 0, 1.5, 1) + rk(0, 1, (7 << 2) | 2) + mulRk(0, 2, 1, {(8 << 2) | 2, 0x3FF00000}) +
      label(1, 0, "caf\xE9") + rstring(1, 1, "bold", 4, 2) + boolErr(2, 0, 1, false) +
      boolErr(2, 1, 0x07, true) + formula(5, 3, 0, numberResult(42)) +
      formula(5, 3, 1, specialResult(0)) + stringResult("text") +
      formula(5, 3, 2, specialResult(1, 1)) + formula(5, 3, 3, specialResult(2, 0x2A)) +
      formula(5, 3, 4, specialResult(3));
  const auto workbook = open(biff5File(biff5Stream(globals, {{"Data", body},
                                                             {"Hidden", "", 0, 1},
                                                             {"Graph", "", 2, 0, 0x0020},
                                                             {"Module", "", 6},
                                                             {"Macros", "", 1, 2, 0x0040}})));
  const excel::WorkbookInfo& info = workbook->info();
  ASSERT_EQ(info.sheets.size(), 4u);
  const struct {
    const char* name;
    SheetKind kind;
    SheetVisibility visibility;
  } sheets[] = {{"Data", SheetKind::Worksheet, SheetVisibility::Visible},
                {"Hidden", SheetKind::Worksheet, SheetVisibility::Hidden},
                {"Graph", SheetKind::Chart, SheetVisibility::Visible},
                {"Macros", SheetKind::Macro, SheetVisibility::VeryHidden}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(info.sheets[i].name, sheets[i].name);
    EXPECT_EQ(info.sheets[i].kind, sheets[i].kind) << i;
    EXPECT_EQ(info.sheets[i].visibility, sheets[i].visibility) << i;
  }
  EXPECT_TRUE(info.date1904);
  EXPECT_EQ(formatOf(*workbook, 1), "0.000");
  EXPECT_EQ(listing(*workbook),
            (std::vector<std::string>{"A1=n:1.5@1", "B1=n:7", "C1=n:8@1", "D1=n:1@1",
                                      "A2=s:caf\xC3\xA9", "B2=s:bold", "A3=b:TRUE", "B3=e:#DIV/0!",
                                      "A4=n:42", "B4=s:text", "C4=b:TRUE", "D4=e:#N/A", "E4=s:"}));
  EXPECT_TRUE(listing(*workbook, 2).empty());
}

TEST(XlsOldBiff, TextsAreReadInTheCodePageTheWorkbookNames) {
  const struct {
    int codePage;  // -1: no CODEPAGE record
    std::string bytes;
    std::string text;
  } cases[] = {
      {-1, "\x80\xE9", "€é"},
      {1250, "\x8A\xE8", "Šč"},
      {1251, "\xCF\xF0\xE8", "При"},
      {1252, "\x80\xE9", "€é"},
      {1253, "\xC1\xE2", "Αβ"},
      {1254, "\xD0\xFE", "Ğş"},
      {1255, "\xF9\xEC", "של"},
      {1256, "\xC7", "ا"},
      {1257, "\xD0", "Š"},
      {1258, "\xD0", "Đ"},
      {874, "\xA1", "ก"},
      {932, "\x93\xFA\x96\x7B", "日本"},
      {936, "\xD6\xD0\xCE\xC4", "中文"},
      {949, "\xC7\xD1", "한"},
      {950, "\xA4\xA4", "中"},
      {10000, "\x8E", "é"},
      {1200, "\xE9", "é"},
      {367, "abc", "abc"},
      {32769, "\x93x\x94", "“x”"},
      {1252, "\x81", "\xEF\xBF\xBD"},   // no character in 1252
      {932, "a\x93", "a\xEF\xBF\xBD"},  // a lead byte that ends the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    const std::string globals = (c.codePage < 0 ? "" : codePage(c.codePage)) + xfs5(1);
    const auto workbook = open(biff5File(biff5Stream(globals + format4(164, c.bytes) + xf5(164),
                                                     {{c.bytes, label(0, 0, c.bytes)}})));
    EXPECT_EQ(workbook->info().sheets[0].name, c.text);
    EXPECT_EQ(formatOf(*workbook, 1), c.text);
    EXPECT_EQ(listing(*workbook), (std::vector<std::string>{"A1=s:" + c.text}));
  }
}

// A double-byte text's length field counts bytes; some writers count characters.
TEST(XlsOldBiff, DoubleByteTextsAreMeasuredInBytesOrCharacters) {
  const std::string nihongo = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
  const struct {
    const char* name;
    std::string cell;
    std::string text;
  } cases[] = {
      {"bytes counted", labelCounted(0, 0, nihongo, 6), "日本語"},
      {"characters counted", labelCounted(0, 0, nihongo, 3), "日本語"},
      {"mixed widths, characters counted",
       labelCounted(0, 0,
                    "\x93\xFA"
                    "ab",
                    3),
       "日ab"},
      {"rich text, bytes counted", rstring(0, 0, nihongo, 6, 2), "日本語"},
      {"rich text, characters counted", rstring(0, 0, nihongo, 3, 1), "日本語"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto workbook = open(oneBiff5Sheet(codePage(932) + xfs5(1), c.cell));
    EXPECT_EQ(listing(*workbook), (std::vector<std::string>{"A1=s:" + c.text}));
  }
  EXPECT_EQ(loadError(oneBiff5Sheet(codePage(932) + xfs5(1), labelCounted(0, 0, "\x93\xFA", 5))),
            "a text of 5 characters runs past the end of its LABEL record in sheet 'S', cell A1");
  // In a single-byte code page the count is bytes, whatever follows.
  const auto latin = open(oneBiff5Sheet(xfs5(1), labelCounted(0, 0, "abc", 2)));
  EXPECT_EQ(listing(*latin), (std::vector<std::string>{"A1=s:ab"}));
}

TEST(XlsOldBiff, Biff2CellsNameTheirFormatInTheirAttributes) {
  const std::string body = codePage(1252) + format2("General") + format2("0.00") +
                           format2("d/m/yy") + integer2(0, 0, 65535, 1) + number2(0, 1, 2.5, 2) +
                           label2(1, 0, "na\xEFve") + boolErr2(1, 1, 0, false) + ixfe2(70) +
                           formula2(2, 0, specialResult(0)) + string2("ok") +
                           formula2(2, 1, numberResult(3), 1) + boolErr2(3, 0, 0x17, true);
  const auto workbook = open(bareSheet(2, body));
  const excel::WorkbookInfo& info = workbook->info();
  ASSERT_EQ(info.sheets.size(), 1u);
  EXPECT_EQ(info.sheets[0].name, "Sheet1");
  EXPECT_EQ(info.sheets[0].kind, SheetKind::Worksheet);
  EXPECT_EQ(info.styleFormats.size(), 64u);
  EXPECT_EQ(formatOf(*workbook, 1), "0.00");
  EXPECT_EQ(formatOf(*workbook, 2), "d/m/yy");
  EXPECT_EQ(formatOf(*workbook, 5), "id 0");  // no FORMAT record 5: General
  EXPECT_EQ(listing(*workbook),
            (std::vector<std::string>{"A1=n:65535@1", "B1=n:2.5@2", "A2=s:na\xC3\xAFve",
                                      "B2=b:FALSE", "A3=s:ok", "B3=n:3@1", "A4=e:#REF!"}));
}

TEST(XlsOldBiff, Biff3And4CellsFindTheirFormatThroughTheirXf) {
  const auto biff3 = open(bareSheet(
      3, format2("General") + format2("0.0%") + xf3(0) + xf3(1) + xf3(9) +
             rk(0, 0, (5 << 2) | 2, 1) + formula(3, 1, 0, numberResult(0.5), 1) +
             label(2, 0, "x", 2) + formula(3, 1, 1, specialResult(0)) + stringResult("y")));
  EXPECT_EQ(formatOf(*biff3, 1), "0.0%");
  EXPECT_EQ(formatOf(*biff3, 2), "id 0");  // an XF naming a format the sheet lacks
  EXPECT_EQ(listing(*biff3),
            (std::vector<std::string>{"A1=n:5@1", "A2=n:0.5@1", "B2=s:y", "A3=s:x@2"}));

  // Excel 4 leaves every FORMAT index 0 and numbers them by their order; an index that is
  // not 0 is taken as given.
  const auto byOrder = open(bareSheet(
      4, format4(0, "General") + format4(0, "0.00") + format4(0, "#,##0") + xf4(2) + xf4(1)));
  EXPECT_EQ(formatOf(*byOrder, 0), "#,##0");
  EXPECT_EQ(formatOf(*byOrder, 1), "0.00");
  const auto byIndex = open(bareSheet(4, format4(0, "General") + format4(50, "0.000") + xf4(50)));
  EXPECT_EQ(formatOf(*byIndex, 0), "0.000");
}

TEST(XlsOldBiff, Biff4WorkbookBundlesNamedSheetsWithTheirOwnFormats) {
  const auto workbook = open(biff4Workbook(
      codePage(1251), {{"\xCB\xE8\xF1\xF2",
                        format4(0, "General") + format4(0, "0.0") + xf4(1) + number(0, 0, 1.25)},
                       {"Two", format4(0, "General") + xf4(0) + xf4(0) + number(0, 0, 2, 1)},
                       {"Chart", number(0, 0, 9), 0, 0, 0x0020}}));
  const excel::WorkbookInfo& info = workbook->info();
  ASSERT_EQ(info.sheets.size(), 3u);
  EXPECT_EQ(info.sheets[0].name, "Лист");
  EXPECT_EQ(info.sheets[1].name, "Two");
  EXPECT_EQ(info.sheets[2].kind, SheetKind::Chart);
  ASSERT_EQ(info.styleFormats.size(), 3u);
  EXPECT_EQ(formatOf(*workbook, 0), "0.0");
  EXPECT_EQ(formatOf(*workbook, 2), "General");  // the second sheet's own first format
  EXPECT_EQ(listing(*workbook, 0), (std::vector<std::string>{"A1=n:1.25"}));
  EXPECT_EQ(listing(*workbook, 1), (std::vector<std::string>{"A1=n:2@2"}));
  EXPECT_TRUE(listing(*workbook, 2).empty());
}

TEST(XlsOldBiff, StreamIsChosenByItsNameAndItsBof) {
  const std::string biff5 = biff5Stream(xfs5(1), {{"Five", number(0, 0, 5)}});
  EXPECT_EQ(open(biff5File(biff5, "Workbook"))->info().sheets[0].name, "Five");
  // Saved for Excel 97 and 5.0/95 at once: the BIFF8 "Workbook" is read.
  const std::string biff8 = xls_test::workbookStream(xls_test::xfs(1), {{"Eight", ""}});
  const auto both = open(xls_test::buildCompoundFile({{"Book", biff5}, {"Workbook", biff8}}).bytes);
  EXPECT_EQ(both->info().sheets[0].name, "Eight");
  // A stand-alone file reaches this reader through the dispatch by content too.
  const auto bare = excel::openWorkbookImage(
      excel::fileImage(std::string(bareSheet(3, xf3(0) + number(0, 0, 3)))));
  EXPECT_EQ(listing(*bare), (std::vector<std::string>{"A1=n:3"}));
}

TEST(XlsOldBiff, EncryptedOldWorkbooksAskForThePassword) {
  const std::string filePass = record(0x002F, std::string(4, '\x01'));
  const std::string cases[] = {
      biff5File(bof(5, 0x0005) + filePass + xfs5(1) + eof()),
      bareSheet(3, filePass + number(0, 0, 1)),
      biff4Workbook(filePass, {{"S", ""}}),
  };
  for (const std::string& file : cases) {
    EXPECT_EQ(openError(file), excel::kPasswordDescription);
  }
}

TEST(XlsOldBiff, DamageFoundAtOpenIsNamed) {
  std::string farBundle = biff4Workbook("", {{"S", ""}});
  xls_test::set32(farBundle, 10 + 4, 99999);
  std::string bundleAtBof = biff4Workbook("", {{"S", ""}});
  xls_test::set32(bundleAtBof, 10 + 4, 0);
  const std::string noBof =
      bof(4, 0x0100) + bundlesOffset(22) + eof() + bundleHeader("S") + number(0, 0, 1) + eof();
  const struct {
    const char* name;
    std::string file;
    std::string description;
  } cases[] = {
      {"bundle offset past the end", farBundle,
       "the BUNDLESOFFSET record puts the first sheet at byte 99999, past the end of the "
       "workbook stream (46 bytes)"},
      {"bundle offset at the globals' BOF", bundleAtBof,
       "byte 0, where the first sheet should begin, holds a BOF record, not a BUNDLEHEADER"},
      {"bundle header without its sheet", noBof,
       "the BUNDLEHEADER at byte 22 is not followed by a BIFF4 BOF record"},
      {"sheet without EOF", bof(3, 0x0010) + number(0, 0, 1),
       "the sheet whose BOF record is at byte 0 ends without an EOF record"},
      {"record cut short", bof(3, 0x0010) + number(0, 0, 1).substr(0, 10),
       "the NUMBER record at byte 10 claims 14 bytes, past the end of the workbook stream"},
      {"sheet of no known type", bareSheet(4, "", 0x0007),
       "the BOF record at byte 0 gives substream type 7, not a sheet"},
      {"globals without EOF", biff5File(bof(5, 0x0005) + xfs5(1)),
       "the workbook globals end without an EOF record"},
      {"stream of a sheet, not a workbook", biff5File(bof(5, 0x0010) + eof()),
       "the workbook stream does not begin with the workbook globals"},
      {"sheet name past its record",
       biff5File(bof(5, 0x0005) +
                 record(0x0085, std::string("\0\0\0\0\0\0\x09"
                                            "ab",
                                            9)) +
                 eof()),
       "a sheet name of 9 characters runs past the end of its record"},
      {"FORMAT too short", biff5File(bof(5, 0x0005) + record(0x041E, "\x01") + eof()),
       "the FORMAT record at byte 12 has a body of 1 bytes, too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openError(c.file), std::string(kDamaged) + c.description);
  }
  EXPECT_EQ(openError(oneBiff5Sheet(codePage(1234), "")),
            std::string(kOpenFailed) +
                "the texts are in code page 1234, which is not one Excel "
                "writes");
}

TEST(XlsOldBiff, DamageInASheetNamesTheSheetAndTheCell) {
  const struct {
    const char* name;
    std::string file;
    std::string description;
  } cases[] = {
      {"XF index past the sheet's", oneBiff5Sheet(xfs5(2), number(0, 0, 1, 5)),
       "cell format index 5 out of range (the workbook has 2) in sheet 'S', cell A1"},
      {"BIFF3 XF index past the sheet's", bareSheet(3, xf3(0) + number(4, 1, 1, 1)),
       "cell format index 1 out of range (the sheet has 1) in sheet 'Sheet1', cell B5"},
      {"text past its record", bareSheet(3, xf3(0) + labelCounted(0, 0, "ab", 9)),
       "a text of 9 characters runs past the end of its LABEL record in sheet 'Sheet1', cell A1"},
      {"formula text without STRING",
       bareSheet(2, formula2(0, 0, specialResult(0)) + number2(1, 0, 1)),
       "the formula's text result is missing (no STRING record follows it) in sheet 'Sheet1', "
       "cell A1"},
      {"BIFF2 NUMBER too short", bareSheet(2, record(0x0003, cell2(0, 0, 0) + "1234")),
       "the NUMBER record of 11 bytes is too short (it needs 15) in sheet 'Sheet1' at byte 8 of "
       "the workbook stream"},
      {"unknown error code", bareSheet(2, boolErr2(0, 0, 0x99, true)),
       "unknown error code 0x99 in sheet 'Sheet1', cell A1"},
      {"column past IV", oneBiff5Sheet(xfs5(1), number(0, 256, 1)),
       "column IW is past the last column (IV) in sheet 'S', cell IW1"},
      {"sheet offset past the stream",
       biff5File(bof(5, 0x0005) + xfs5(1) + boundSheet5(5000, 0, 0, "Far") + eof()),
       "the sheet starts at byte 5000, past the end of the workbook stream (50 bytes) in sheet "
       "'Far'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadError(c.file), c.description);
  }
}

TEST(OldBiffWorkbook, single_sheet_file_names_its_sheet_after_the_file) {
  const std::string folder = ::testing::TempDir();
  const struct {
    std::string fileName;
    std::string sheetName;
  } cases[] = {
      {"figures.xls", "figures"},
      {"my.data.xls", "my.data"},
      {"Quarterly figures of the northern region.xls", "Quarterly figures of the northe"},
      {"r\u00e9sum\u00e9 \u65e5\u672c.xls", "r\u00e9sum\u00e9 \u65e5\u672c"},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.fileName;
    {
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      const std::string bytes = bareSheet(3, {});
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    const auto workbook = excel::openWorkbookFile(path);
    ASSERT_EQ(workbook->info().sheets.size(), 1u);
    EXPECT_EQ(workbook->info().sheets[0].name, c.sheetName) << c.fileName;
    std::remove(path.c_str());
  }
}

}  // namespace
