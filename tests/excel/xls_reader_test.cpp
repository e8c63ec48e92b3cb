/*
 * Tests the XLS reader end to end: each test assembles a workbook stream from the xls_test
 * builders, wraps it in a compound file with xlsFile, opens it through excel::openXls, then either
 * lists the loaded cells or compares the exact text of a failure. Opening parses the globals
 * (formats, XFs, shared strings, sheet list), and loadSheet later reads one sheet substream, so
 * open-time and load-time damage are checked separately. Listings read as cell=tag:value, followed
 * by @ and the format index wherever that index is not zero. Several expected messages embed byte
 * offsets derived from the sizes of the builder records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cell_listing.h"
#include "excel/automation_error.h"
#include "excel/workbook_source.h"
#include "failure_text.h"
#include "xls_test_builder.h"

namespace {

using excel::AutomationError;
using excel::SheetCells;
using excel::WorkbookSource;
using namespace xls_test;

// Text of an open failure for input that is no workbook at all; the cases below compare the whole
// message, so any change in wording here must match the reader.
constexpr std::string_view kNotAWorkbook =
    "Open method of Workbooks class failed: the file is not an Excel workbook";

// Builds an in-memory file image from a fresh copy of the bytes and hands it to openXls, which
// either returns the parsed workbook or throws.
std::unique_ptr<WorkbookSource> open(const std::string& bytes) {
  return excel::openXls(excel::fileImage(std::string(bytes)));
}

// The "(opened)" marker is what comes back when opening does not fail, so a file that wrongly
// opens shows up as a plain mismatch rather than as a crash.
std::string openError(const std::string& bytes) {
  return excel_test::failureText([&] { open(bytes); }, "(opened)");
}

// Opening happens outside the captured call, so only loadSheet's failure is turned into text, and
// a file that cannot even be opened fails the test instead; "(loaded)" marks a sheet that loads,
// as the 256-area case expects.
std::string loadError(const std::string& bytes, std::size_t index = 0) {
  const auto workbook = open(bytes);
  return excel_test::failureText([&] { workbook->loadSheet(index); }, "(loaded)");
}

std::vector<std::string> listing(const SheetCells& cells) {
  return excel_test::listing(cells, excel_test::Notation::Tagged);
}

// Record 0x00FC holds the shared strings that label cells refer to by index.
std::string sst(const std::vector<std::string>& strings) {
  return record(0x00FC, sstBody(strings));
}

// A workbook of one worksheet "Q3" with four cell formats and the given shared strings.
std::string oneSheet(const std::string& body, const std::vector<std::string>& strings = {}) {
  // xfs(4) makes format indices 0 to 3 valid, which is why index 99, or 4, is reported as out of
  // range with "the workbook has 4".
  return xlsFile(workbookStream(xfs(4) + sst(strings), {{"Q3", body}}));
}

// Where the first record after the BOF of oneSheet's sheet lies in the workbook stream.
const std::string kFirstSheetRecord =
    std::to_string(workbookStream(xfs(4) + record(0x00FC, sstBody({})), {{"Q3", ""}}).size() - 4);

// A STRING record carries the text result of the formula just before it.
std::string stringRecord(const std::string& text) { return record(0x0207, string8(text)); }

TEST(XlsReader, EveryCellRecordGivesItsValue) {
  // The first four header bytes keep only the row and the first column; MULRK then gives each
  // value its own format index.
  std::string mulRk = cellHeader(1, 0, 1).substr(0, 4);
  // The low two RK bits are flags: bit 1 marks an integer in the upper 30 bits, and bit 0 divides
  // by 100. So (250<<2)|3 gives 2.5 at B2, while 5 and 7 stay whole.
  for (const std::uint32_t v : {(5u << 2) | 2, (250u << 2) | 3, (7u << 2) | 2}) {
    put16(mulRk, 2);
    put32(mulRk, v);
  }
  // The closing 16-bit field is the last column, here 2, which matches the three values starting
  // at column 0.
  put16(mulRk, 2);
  // A run of three blanks on row 7 with format 0; blanks produce no listing entries, so row 7
  // never appears below.
  std::string mulBlank = cellHeader(6, 1, 0).substr(0, 4);
  for (int i = 0; i < 3; ++i) put16(mulBlank, 0);
  put16(mulBlank, 3);
  const std::string runs(8, '\0');
  std::string rString = cellHeader(2, 2, 0) + string8("rich");
  // Two formatting runs of 4 bytes each follow the text; the reader must step over them, and the
  // value still lists as plain "rich".
  put16(rString, 2);
  rString += runs;
  std::string longText = string8("abc");
  longText[0] = 5;  // five characters: three here, two in the CONTINUE record

  // Each record kind is placed at a cell whose expected entry below shows how it decodes. For
  // example, boolErr with error flag set and code 0x07 lists as #DIV/0!, and formula result type 3
  // lists as an empty string. The record between the A6 formula and its STRING record is passed
  // over, and the STRING's remaining two characters come from the CONTINUE record, which switches
  // to 16-bit.
  const std::string body =
      number(0, 0, 1.5, 1) + rk(0, 1, (42u << 2) | 2) + rk(0, 2, (123u << 2) | 3) +
      record(0x00BD, mulRk) + labelSst(2, 0, 1, 2) +
      record(0x0204, cellHeader(2, 1, 0) + string16(u"Gr\u00FC\u00DFe \u20AC")) +
      record(0x00D6, rString) + boolErr(3, 0, 1, false) + boolErr(3, 1, 0x07, true) +
      boolErr(3, 2, 0, false) + formula(4, 0, numberResult(2.5)) + formula(4, 1, specialResult(0)) +
      stringRecord("from formula") + formula(4, 2, specialResult(1, 0)) +
      formula(4, 3, specialResult(2, 0x2A)) + formula(4, 4, specialResult(3)) +
      formula(4, 5, specialResult(1, 1)) + formula(5, 0, specialResult(0), 3) +
      record(0x04BC, std::string(10, '\0')) + record(0x0207, longText) +
      record(0x003C, "\x01" + chars16(u"d\u00E9")) + record(0x0201, cellHeader(6, 0, 0)) +
      record(0x00BE, mulBlank) + number(65535, 255, 7);
  // Shared-string index 1 is "beta", which is what A3 shows.
  const auto workbook = open(oneSheet(body, {string8("alpha"), string8("beta")}));
  const auto cells = workbook->loadSheet(0);
  // Row 65535, column 255 is the last cell a sheet can hold and lists as IV65536.
  EXPECT_EQ(listing(*cells), (std::vector<std::string>{"A1=n:1.5@1",
                                                       "B1=n:42",
                                                       "C1=n:1.23",
                                                       "A2=n:5@2",
                                                       "B2=n:2.5@2",
                                                       "C2=n:7@2",
                                                       "A3=s:beta@2",
                                                       "B3=s:Gr\xC3\xBC\xC3\x9F"
                                                       "e \xE2\x82\xAC",
                                                       "C3=s:rich",
                                                       "A4=b:TRUE",
                                                       "B4=e:#DIV/0!",
                                                       "C4=b:FALSE",
                                                       "A5=n:2.5",
                                                       "B5=s:from formula",
                                                       "C5=b:FALSE",
                                                       "D5=e:#N/A",
                                                       "E5=s:",
                                                       "F5=b:TRUE",
                                                       "A6=s:abcd\xC3\xA9@3",
                                                       "IV65536=n:7"}));
}

TEST(XlsReader, numbers_that_are_not_finite_show_num_instead_of_losing_the_sheet) {
  // An RK with no flag bits set carries the top 32 bits of a double, here forming an infinity.
  // Each non-finite value becomes a #NUM! error, and the later A2 still loads.
  const std::string body = number(0, 0, std::numeric_limits<double>::quiet_NaN()) +
                           rk(0, 1, 0x7FF00000) +
                           formula(0, 2, numberResult(-std::numeric_limits<double>::infinity())) +
                           number(1, 0, 2);
  const auto cells = open(oneSheet(body))->loadSheet(0);
  EXPECT_EQ(listing(*cells),
            (std::vector<std::string>{"A1=e:#NUM!", "B1=e:#NUM!", "C1=e:#NUM!", "A2=n:2"}));
}

TEST(XlsReader, miscounted_format_code_leaves_its_id_to_the_builtin_code) {
  // A FORMAT whose code claims one character more than its record holds, as a real-world
  // writer left it: the workbook opens, and id 42 keeps Excel's own accounting code.
  std::string shortFormat = format(42, "_(\"$\"* #,##0_)");
  // Byte 6 comes just past the four-byte record header and the two-byte id, so adding one raises
  // the character count that the body does not hold.
  shortFormat[6] = static_cast<char>(shortFormat[6] + 1);
  const std::string globals = format(164, "0.000") + shortFormat + xf(0) + xf(42);
  const auto workbook = open(xlsFile(workbookStream(globals, {{"Data", number(0, 0, 1, 1)}})));
  // The miscounted code is dropped rather than stored, while format 164 in the same globals is
  // kept.
  EXPECT_EQ(workbook->info().formatCodes.count(42), 0u);
  EXPECT_EQ(workbook->info().formatCodes.at(164), "0.000");
  // Cell format index 1 is the XF that points to id 42, so the cell still loads with that format.
  EXPECT_EQ(listing(*workbook->loadSheet(0)), (std::vector<std::string>{"A1=n:1@1"}));
}

TEST(XlsReader, WorkbookInfoListsSheetsFormatsAndDateSystem) {
  // styleFormats lists each XF's format id in XF order, while formatCodes holds only the codes
  // that FORMAT records define; built-in id 14 therefore appears in the former but not in the
  // latter.
  const std::string globals = dateMode(true) + format(164, "0.000") + format(165, "[Red]#,##0") +
                              xf(0) + xf(164) + xf(14) + sst({string8("x")});
  // The dialog body differs from the worksheet body only in the 0x10 bit of the first flag byte,
  // and that bit alone makes the sheet list as a Dialog.
  const std::string dialogBody = record(0x0081, std::string("\x11\x04", 2)) + number(0, 0, 9);
  const std::string worksheetBody = record(0x0081, std::string("\x01\x04", 2)) + number(0, 0, 1);
  // The numbers after each name set visibility, sheet type and BOF substream type. The module
  // sheet is absent from the expected sheets, so it is left out of info.sheets entirely, and the
  // chart lists no cells even though its body holds a NUMBER.
  const auto workbook =
      open(xlsFile(workbookStream(globals, {{"Data", worksheetBody},
                                            {"Hidden", number(0, 0, 2), 0, 1},
                                            {"Secret", number(0, 0, 3), 0, 2},
                                            {"Chart1", number(0, 0, 4), 2, 0, 0x0020},
                                            {"Macro1", number(0, 0, 5), 1, 0, 0x0040},
                                            {"Module1", "", 6, 2, 0x0006},
                                            {"Dialog1", dialogBody}})));
  const excel::WorkbookInfo& info = workbook->info();
  EXPECT_TRUE(info.date1904);
  EXPECT_EQ(info.styleFormats, (std::vector<std::uint32_t>{0, 164, 14}));
  EXPECT_EQ(info.formatCodes.size(), 2u);
  EXPECT_EQ(info.formatCodes.at(164), "0.000");
  EXPECT_EQ(info.formatCodes.at(165), "[Red]#,##0");

  using K = excel::SheetKind;
  using V = excel::SheetVisibility;
  const struct {
    const char* name;
    K kind;
    V visibility;
    std::vector<std::string> cells;
  } expected[] = {
      {"Data", K::Worksheet, V::Visible, {"A1=n:1"}},
      {"Hidden", K::Worksheet, V::Hidden, {"A1=n:2"}},
      {"Secret", K::Worksheet, V::VeryHidden, {"A1=n:3"}},
      {"Chart1", K::Chart, V::Visible, {}},
      {"Macro1", K::Macro, V::Visible, {"A1=n:5"}},
      {"Dialog1", K::Dialog, V::Visible, {"A1=n:9"}},
  };
  ASSERT_EQ(info.sheets.size(), std::size(expected));
  for (std::size_t i = 0; i < info.sheets.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(info.sheets[i].name, expected[i].name);
    EXPECT_EQ(info.sheets[i].kind, expected[i].kind);
    EXPECT_EQ(info.sheets[i].visibility, expected[i].visibility);
    EXPECT_EQ(listing(*workbook->loadSheet(i)), expected[i].cells);
  }
  // Only six sheets are listed, so index 6 is past the end even though the stream holds seven
  // BOUNDSHEETs.
  try {
    workbook->loadSheet(6);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code(), excel::kBadIndex);
  }
}

TEST(XlsReader, SharedStringsSplitAcrossContinueRecords) {
  // "Zürich", then "日本語テキスト" whose first two characters are in the SST record (16-bit)
  // and the rest in a CONTINUE record that switches to 8-bit for "abc"... then 16-bit again.
  std::string second;
  // The second string claims 7 characters, with option byte 1 marking 16-bit text; only two of
  // them fit in the SST record itself.
  put16(second, 7);
  second.push_back('\1');
  // Option byte 0 means 8-bit text, so the single byte 0xFC decodes to the two-byte UTF-8 form
  // seen in A1.
  const std::string first = std::string("\x06\x00\x00", 3) + "Z\xFCrich";
  const std::string sstRecord =
      record(0x00FC, sstBody({first}).replace(0, 8, std::string("\x03\0\0\0\x03\0\0\0", 8)) +
                         second + chars16(u"\u65E5\u672C"));
  // Each CONTINUE that resumes a string begins with a fresh option byte. Here 0 reads the next
  // three characters as 8-bit, bringing the count to 5 of 7.
  const std::string continue1 = record(0x003C, std::string("\0", 1) + "abc");
  // Option 1 reads the last two characters as 16-bit, completing 7; the third string, "ok", then
  // starts within the same record with its own count and option byte.
  const std::string continue2 =
      record(0x003C, "\x01" + chars16(u"\u8A9E\u3042") + std::string("\x02\0\0", 3) + "ok");
  const std::string globals = xfs(1) + sstRecord + continue1 + continue2;
  const std::string body = labelSst(0, 0, 0) + labelSst(0, 1, 1) + labelSst(0, 2, 2);
  const auto workbook = open(xlsFile(workbookStream(globals, {{"S", body}})));
  const auto cells = workbook->loadSheet(0);
  EXPECT_EQ(listing(*cells), (std::vector<std::string>{"A1=s:Z\xC3\xBCrich",
                                                       "B1=s:\xE6\x97\xA5\xE6\x9C\xAC"
                                                       "abc\xE8\xAA\x9E\xE3\x81\x82",
                                                       "C1=s:ok"}));
}

TEST(XlsReader, SharedStringCountDoesNotDriveAllocation) {
  std::string body = sstBody({string8("one"), string8("two")});
  // Offset 4 is the unique-string count; with two strings actually present, index 1 still
  // resolves, so the count is not trusted to size anything.
  set32(body, 4, 0x7FFFFFFF);
  const auto workbook =
      open(xlsFile(workbookStream(xfs(1) + record(0x00FC, body), {{"S", labelSst(0, 0, 1)}})));
  EXPECT_EQ(listing(*workbook->loadSheet(0)), (std::vector<std::string>{"A1=s:two"}));
}

TEST(XlsReader, MergedAreasKeepOnlyTheirTopLeftValue) {
  std::string merges;
  put16(merges, 2);
  // Each area is first row, last row, first column, last column: A1:B2 and D5:E6.
  for (const std::uint16_t v : {0, 1, 0, 1, 4, 5, 3, 4}) put16(merges, v);
  // B1 and A2 fall inside A1:B2, and E6 lies inside D5:E6 without being its top-left, so all three
  // are dropped; C2 lies outside both areas and stays.
  const std::string body = number(0, 0, 1) + number(0, 1, 2) + number(1, 0, 3) + number(1, 2, 4) +
                           number(5, 4, 5) + record(0x00E5, merges);
  const auto workbook = open(oneSheet(body));
  const auto cells = workbook->loadSheet(0);
  EXPECT_EQ(listing(*cells), (std::vector<std::string>{"A1=n:1", "C2=n:4"}));
}

TEST(XlsReader, PiledUpMergedAreasAreRefusedInsteadOfTakingQuadraticTime) {
  const auto piled = [](int count) {
    std::string merges;
    put16(merges, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
      // Area i spans rows i to 65535 in a single column, so at zero-based row r every area with i
      // ≤ r overlaps. 256 areas therefore overlap at most 256 deep, and the 257th first makes 257
      // at row 256, reported as row 257.
      for (const int v : {i, 65535, i % 256, i % 256}) put16(merges, static_cast<std::uint32_t>(v));
    }
    return record(0x00E5, merges);
  };
  std::string rows;
  // Cells on every third row fill the sheet, so the cost of many overlapping areas would actually
  // be paid if they were accepted.
  for (int row = 0; row < 65536; row += 3) rows += number(static_cast<std::uint16_t>(row), 0, 1);
  EXPECT_EQ(loadError(oneSheet(rows + piled(256))), "(loaded)");
  EXPECT_EQ(loadError(oneSheet(rows + piled(257))),
            "more than 256 merged areas overlap in row 257 in sheet 'Q3'");
}

TEST(XlsReader, EmbeddedChartRecordsAreNotCells) {
  // A BOF of type 0x0020 opens an embedded substream, and the nested BOF inside it needs its own
  // EOF. Everything up to the matching EOF is skipped, including a label with index 5 that would
  // otherwise be out of range.
  const std::string chart = bof(0x0020) + number(9, 9, 99) + bof(0x0020) + number(8, 8, 88) +
                            eof() + labelSst(7, 7, 5) + eof();
  const std::string body = number(0, 0, 1) + chart + number(1, 0, 2);
  const auto workbook = open(oneSheet(body));
  EXPECT_EQ(listing(*workbook->loadSheet(0)), (std::vector<std::string>{"A1=n:1", "A2=n:2"}));
}

TEST(XlsReader, LargeSheetReachesTheLastRow) {
  std::string body;
  for (std::uint32_t row = 0; row < 65536; row += 7) {
    for (std::uint16_t column = 0; column < 10; ++column) {
      // Values are row+column as RK integers, so the largest, 65534+9, fits easily in the 30-bit
      // field.
      body += rk(static_cast<std::uint16_t>(row), column, ((row + column) << 2) | 2);
    }
  }
  body += number(65535, 9, -1);
  const auto workbook = open(oneSheet(body));
  const auto cells = workbook->loadSheet(0);
  // Rows 0, 7, …, 65534 make 65534/7+1 = 9363 rows of ten cells, plus the single NUMBER on row
  // 65535.
  EXPECT_EQ(cells->cellCount(), 9363u * 10 + 1);
  // lastRow and find count rows and columns from 1, so zero-based row 65535 reports as 65536.
  EXPECT_EQ(cells->lastRow(), 65536u);
  ASSERT_NE(cells->find(65535, 10), nullptr);
  // find(65535, 10) is zero-based row 65534, column 9, whose RK value is 65534+9.
  EXPECT_EQ(cells->find(65535, 10)->number(), 65534.0 + 9);
}

TEST(XlsReader, RefusalsNameTheReason) {
  const struct {
    const char* name;
    std::string file;
    std::string_view description;
  } cases[] = {
      {"RC4 FILEPASS that the default password does not open",
       xlsFile(bof(0x0005) +
               record(0x002F, std::string("\x01\x00\x01\x00\x01\x00", 6) + std::string(48, '\x01')) +
               record(0x9999, "zz")),
       excel::kPasswordDescription},
      {"encrypted Office Open XML package",
       buildCompoundFile({{"EncryptionInfo", std::string(200, 'i')},
                          {"EncryptedPackage", std::string(5000, 'p')}})
           .bytes,
       excel::kPasswordDescription},
      {"ZIP file", std::string("PK\x03\x04", 4) + std::string(600, 'z'), kNotAWorkbook},
      {"empty file", "", kNotAWorkbook},
      {"other compound document",
       buildCompoundFile({{"WordDocument", std::string(5000, 'w')}}).bytes, kNotAWorkbook},
  };
  // Both password cases must map to kPasswordDescription, while the three non-workbooks map to
  // kNotAWorkbook.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openError(c.file), c.description);
  }
}

TEST(XlsReader, DamageFoundAtOpenIsNamed) {
  const std::string good = workbookStream(xfs(1) + sst({string8("a")}), {{"S", number(0, 0, 1)}});
  std::string cutString = sstBody({string8("first"), string8("second")});
  // Dropping the last three bytes leaves the second string, "second", with 6 claimed characters
  // but only 3 present.
  cutString.resize(cutString.size() - 3);
  const struct {
    const char* name;
    std::string file;
    std::string description;
  } cases[] = {
      {"stream cut inside a record",
       xlsFile(bof(0x0005) + xfs(1) + record(0x00E0, std::string(20, '\0')).substr(0, 10)),
       "the file is damaged: the XF record at byte 44 claims 20 bytes, past the end of the "
       "workbook stream"},
      {"globals without EOF", xlsFile(bof(0x0005) + xfs(2)),
       "the file is damaged: the workbook globals end without an EOF record"},
      {"shared string cut short", xlsFile(bof(0x0005) + record(0x00FC, cutString) + eof()),
       "the file is damaged: a string of 6 characters runs past the end of its record (shared "
       "string 1) in the SST record at byte 20 of the workbook stream"},
      {"no BOF first", xlsFile(eof() + good),
       "the file is damaged: the workbook stream does not begin with a BOF record"},
      {"sheet before the globals", xlsFile(bof(0x0010) + eof()),
       "the file is damaged: the workbook stream does not begin with the workbook globals"},
      {"XF record too short", xlsFile(bof(0x0005) + record(0x00E0, "ab") + eof()),
       "the file is damaged: a body of 2 bytes is too short in the XF record at byte 20 of the "
       "workbook stream"},
      {"sheet name past its record",
       xlsFile(bof(0x0005) + record(0x0085, std::string("\0\0\0\0\0\0\x05\0Sh", 10)) + eof()),
       "the file is damaged: a string of 5 characters runs past the end of its record in the "
       "BOUNDSHEET record at byte 20 of the workbook stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openError(c.file), "Open method of Workbooks class failed: " + c.description);
  }

  // Damage in the container itself.
  CfbFile built = buildCompoundFile({{"Workbook", good + std::string(5000, '\0')}});
  // Points the FAT entry of the chain's fifth sector back at its second, so following the chain
  // would cycle forever unless the loop is detected.
  set32(built.bytes, built.fatEntryOffset(built.chains[0][4]), built.chains[0][1]);
  EXPECT_EQ(openError(built.bytes),
            "Open method of Workbooks class failed: the file is damaged: the sector chain of "
            "stream 'Workbook' loops back to sector 1");
}

TEST(XlsReader, DamageInASheetNamesSheetAndCell) {
  // Row 0, first column 0, a single pair of format 0 and RK 2, then a last column of 5. Columns A
  // to F imply six values, but the record holds one.
  std::string badMulRk = cellHeader(0, 0, 0).substr(0, 4);
  put16(badMulRk, 0);
  put32(badMulRk, 2);
  put16(badMulRk, 5);
  const struct {
    const char* name;
    std::string body;
    std::string description;
  } cases[] = {
      {"shared-string index out of range", labelSst(6, 1, 812),
       "shared-string index 812 out of range in sheet 'Q3', cell B7"},
      {"cell format index out of range", number(6, 1, 1.0, 99),
       "cell format index 99 out of range (the workbook has 4) in sheet 'Q3', cell B7"},
      {"MULRK format index out of range",
       record(0x00BD, cellHeader(2, 3, 0).substr(0, 4) + std::string("\x04\0\x02\0\0\0\x03\0", 8)),
       "cell format index 4 out of range (the workbook has 4) in sheet 'Q3', cell D3"},
      {"column past IV", number(0, 256, 1.0),
       "column IW is past the last column (IV) in sheet 'Q3', cell IW1"},
      {"unknown error code", boolErr(0, 0, 0x33, true),
       "unknown error code 0x33 in sheet 'Q3', cell A1"},
      {"formula error result unknown", formula(1, 0, specialResult(2, 0x99)),
       "unknown error code 0x99 in sheet 'Q3', cell A2"},
      {"formula text result missing", formula(0, 2, specialResult(0)) + number(1, 0, 1),
       "the formula's text result is missing (no STRING record follows it) in sheet 'Q3', cell "
       "C1"},
      {"formula text result missing at the end", formula(0, 2, specialResult(0)),
       "the formula's text result is missing (no STRING record follows it) in sheet 'Q3', cell "
       "C1"},
      {"formula result of unknown type", formula(0, 0, specialResult(7)),
       "the formula's cached result has unknown type 7 in sheet 'Q3', cell A1"},
      {"record too short", record(0x0203, "abcd"),
       "the NUMBER record of 4 bytes is too short (it needs 14) in sheet 'Q3' at byte " +
           kFirstSheetRecord +
           " of the "
           "workbook stream"},
      {"MULRK columns disagree with its values", record(0x00BD, badMulRk),
       "the MULRK record's columns A to F do not match its 1 values in sheet 'Q3' at byte " +
           kFirstSheetRecord +
           " of "
           "the workbook stream"},
      {"label string cut short", record(0x0204, cellHeader(0, 0, 0) + string8("abc").substr(0, 4)),
       "a string of 3 characters runs past the end of its record in sheet 'Q3', cell A1"},
      {"merged area past IV", record(0x00E5, std::string("\x01\0\0\0\0\0\0\0\0\x01", 10)),
       "column IW is past the last column (IV) in sheet 'Q3' at byte " + kFirstSheetRecord +
           " of the workbook stream"},
      {"embedded substream without EOF", bof(0x0020),
       "the substream ends without an EOF record in sheet 'Q3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadError(oneSheet(c.body)), c.description);
  }
}

TEST(XlsReader, SheetSubstreamDamage) {
  // Globals built by hand, without workbookStream, so that each case can set the BOUNDSHEET offset
  // freely.
  const std::string globals = bof(0x0005) + xfs(1);
  const auto file = [&](std::uint32_t offset, const std::string& after) {
    return xlsFile(globals + boundSheet(offset, 0, 0, "Q3") + eof() + after);
  };
  // Each sheet starts right after the globals, its BOUNDSHEET record and the 4-byte EOF.
  const std::size_t sheetStart = globals.size() + boundSheet(0, 0, 0, "Q3").size() + 4;
  const struct {
    const char* name;
    std::string file;
    std::string description;
  } cases[] = {
      {"offset past the end", file(99999, bof(0x0010) + eof()),
       "the sheet starts at byte 99999, past the end of the workbook stream (" +
           std::to_string(sheetStart + 24) + " bytes) in sheet 'Q3'"},
      {"no BOF at the offset", file(sheetStart, number(0, 0, 1) + eof()),
       "the sheet does not begin with a BOF record in sheet 'Q3' at byte " +
           std::to_string(sheetStart) + " of the workbook stream"},
      {"globals BOF at the offset", file(0, ""),
       "the sheet's BOF record gives substream type 5, not a worksheet in sheet 'Q3' at byte 0 of "
       "the workbook stream"},
      {"no EOF", file(sheetStart, bof(0x0010) + number(0, 0, 1)),
       "the substream ends without an EOF record in sheet 'Q3'"},
      {"embedded substream without EOF",
       file(sheetStart, bof(0x0010) + bof(0x0020) + number(0, 0, 1)),
       "an embedded substream has no EOF record in sheet 'Q3' at byte " +
           std::to_string(sheetStart + 20) + " of the workbook stream"},
      {"record claims more than the stream holds",
       file(sheetStart, bof(0x0010) + number(0, 0, 1).substr(0, 10)),
       "the NUMBER record at byte " + std::to_string(sheetStart + 20) +
           " claims 14 bytes, past the end of the workbook stream in sheet 'Q3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loadError(c.file), c.description);
  }
}

}  // namespace
