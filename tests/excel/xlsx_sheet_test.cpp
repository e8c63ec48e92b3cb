#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cell_listing.h"
#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/xlsx/xlsx_source.h"
#include "failure_text.h"
#include "xlsx_test_package.h"

namespace {

using excel_test::listing;
using xlsx_test::Package;
using xlsx_test::worksheet;

const std::string kSharedStrings = std::string("<sst ") + xlsx_test::kMainNs +
                                   "><si><t>first</t></si><si><t>second</t></si></sst>";
const std::string kStyles = std::string("<styleSheet ") + xlsx_test::kMainNs +
                            "><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                            "<xf numFmtId=\"4\"/></cellXfs></styleSheet>";

Package oneSheet(const std::string& sheetXml, const std::string& name = "Q3") {
  Package package;
  package.sheet(name, sheetXml).sharedStrings(kSharedStrings).styles(kStyles);
  return package;
}

std::vector<std::string> readSheet(const std::string& sheetXml,
                                   const std::string& workbookPr = "") {
  Package package = oneSheet(sheetXml);
  if (!workbookPr.empty()) package.workbookPr(workbookPr);
  auto source = excel::openXlsx(package.file());
  return listing(*source->loadSheet(0));
}

// The description loadSheet(0) fails with, or "" when it does not fail.
std::string sheetFailure(const Package& package, const excel::xlsx::PackageLimits& limits = {}) {
  auto source = excel::xlsx::openXlsxPackage(package.file(), limits);
  return excel_test::failureText([&] { source->loadSheet(0); }, "");
}

struct CellCase {
  const char* what;
  std::string sheetData;
  std::vector<std::string> expected;
};

TEST(XlsxSheet, EveryKindOfCellValueIsRead) {
  const std::vector<CellCase> cases = {
      {"number", "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c></row>", {"A1=1.5"}},
      {"explicit number type with exponent",
       "<row r=\"1\"><c r=\"B1\" t=\"n\"><v>-1.25E+3</v></c></row>",
       {"B1=-1250"}},
      {"number with white space and plus sign",
       "<row r=\"1\"><c r=\"A1\"><v> 42 </v></c><c r=\"B1\"><v>+7</v></c></row>",
       {"A1=42", "B1=7"}},
      {"shared string", "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>1</v></c></row>", {"C2='second'"}},
      {"formula string result with escape",
       "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>A2&amp;\"x\"</f><v>ab_x000D_c</v></c></row>",
       {"A1='ab\rc'"}},
      {"inline string",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>inline</t></is></c></row>",
       {"A1='inline'"}},
      {"inline rich text without its phonetic run",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>Ab</t></r><r><t xml:space=\"preserve\">"
       " cd</t></r><rPh sb=\"0\" eb=\"1\"><t>zz</t></rPh></is></c></row>",
       {"A1='Ab cd'"}},
      {"booleans",
       "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c></row>",
       {"A1=TRUE", "B1=FALSE"}},
      {"errors",
       "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"B1\" t=\"e\"><f>NA()</f>"
       "<v>#N/A</v></c></row>",
       {"A1=#DIV/0!", "B1=#N/A"}},
      {"ISO dates in the 1900 system",
       "<row r=\"1\"><c r=\"A1\" t=\"d\" s=\"1\"><v>2024-03-01T12:00:00</v></c>"
       "<c r=\"B1\" t=\"d\"><v>1900-02-28</v></c><c r=\"C1\" t=\"d\"><v>1900-03-01</v></c></row>",
       {"A1=45352.5 s1", "B1=59", "C1=61"}},
      {"a date before 1900 keeps its text",
       "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1850-07-04</v></c></row>",
       {"A1='1850-07-04'"}},
      {"cells without a value are not stored",
       "<row r=\"1\" spans=\"1:5\"><c r=\"A1\" s=\"1\"/><c r=\"B1\"><f>1+1</f></c>"
       "<c r=\"C1\"><v></v></c><c r=\"D1\" t=\"s\"/><c r=\"E1\" t=\"d\"><v> </v></c>"
       "<c r=\"F1\" t=\"s\"><v/></c></row>",
       {}},
      {"style indexes",
       "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>3</v></c><c r=\"B1\" s=\"0\"><v>4</v></c></row>",
       {"A1=3 s2", "B1=4"}},
      {"cells out of order and given twice",
       "<row r=\"3\"><c r=\"B3\"><v>2</v></c></row><row r=\"1\"><c r=\"C1\"><v>1</v></c>"
       "<c r=\"A1\"><v>0</v></c></row><row r=\"3\"><c r=\"B3\"><v>9</v></c></row>",
       {"A1=0", "C1=1", "B3=9"}},
      {"comments and CDATA (read through expat)",
       "<!-- generated --><row r=\"1\"><c r=\"A1\"><v><![CDATA[12]]></v></c>"
       "<c r=\"B1\" t=\"str\"><v>a&gt;b</v></c><c r=\"C1\" t=\"str\"><v>x>y</v></c></row>",
       {"A1=12", "B1='a>b'", "C1='x>y'"}},
  };
  for (const CellCase& test : cases) {
    EXPECT_EQ(readSheet(worksheet(test.sheetData)), test.expected) << test.what;
  }
}

TEST(XlsxSheet, DatesFollowTheWorkbooksDateSystem) {
  const std::string sheet = worksheet(
      "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02T06:00:00Z</v></c>"
      "<c r=\"B1\" t=\"d\"><v>1903-12-31</v></c></row>");
  EXPECT_EQ(readSheet(sheet, "date1904=\"1\""),
            (std::vector<std::string>{"A1=1.25", "B1='1903-12-31'"}));
  EXPECT_EQ(readSheet(sheet), (std::vector<std::string>{"A1=1463.25", "B1=1461"}));
}

TEST(XlsxSheet, MissingReferencesCountOnFromThePreviousRowAndCell) {
  const std::string sheet = worksheet(
      "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
      "<row r=\"4\"><c><v>7</v></c></row>"
      "<row><c r=\"C5\"><v>8</v></c><c t=\"s\"><v>0</v></c></row>");
  EXPECT_EQ(readSheet(sheet), (std::vector<std::string>{"A1=1", "B1=2", "E1=5", "F1=6", "A4=7",
                                                        "C5=8", "D5='first'"}));
}

TEST(XlsxSheet, PrefixedAndStrictNamesReadLikeTransitionalOnes) {
  const std::string prefixed =
      "<?xml version=\"1.0\"?><x:worksheet "
      "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<x:sheetData><x:row x:r=\"2\"><x:c r=\"B2\" t=\"s\"><x:v>0</x:v></x:c>"
      "<x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t>in</x:t></x:is></x:c></x:row></x:sheetData>"
      "<x:mergeCells><x:mergeCell ref=\"B2:C2\"/></x:mergeCells></x:worksheet>";
  EXPECT_EQ(readSheet(prefixed), (std::vector<std::string>{"B2='first'"}));

  const std::string strict =
      "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\">"
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c></row></sheetData></worksheet>";
  EXPECT_EQ(readSheet(strict), (std::vector<std::string>{"A1=3"}));
}

TEST(XlsxSheet, MergedAreasKeepOnlyTheirTopLeftValue) {
  const std::string sheet = worksheet(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>"
      "<c r=\"C1\"><v>3</v></c></row><row r=\"2\"><c r=\"A2\"><v>4</v></c></row>",
      "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"C1\"/>"
      "</mergeCells>");
  EXPECT_EQ(readSheet(sheet), (std::vector<std::string>{"A1=1", "C1=3"}));
}

struct DamageCase {
  const char* what;
  std::string sheetData;
  std::string expected;
};

TEST(XlsxSheet, DamagedCellsAreNamedWithSheetAndCell) {
  const std::vector<DamageCase> cases = {
      {"shared-string index past the table",
       "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>812</v></c></row>",
       "shared-string index 812 out of range in sheet 'Q3', cell B7"},
      {"shared-string index that is not a number",
       "<row r=\"7\"><c r=\"B7\" t=\"s\"><v>-1</v></c></row>",
       "invalid shared-string index '-1' in sheet 'Q3', cell B7"},
      {"style index past the cell formats", "<row r=\"7\"><c r=\"B7\" s=\"3\"><v>1</v></c></row>",
       "style index 3 out of range in sheet 'Q3', cell B7"},
      {"style index that is not a number", "<row r=\"7\"><c r=\"B7\" s=\"x\"/></row>",
       "invalid style index 'x' in sheet 'Q3', cell B7"},
      {"unknown error text", "<row r=\"7\"><c r=\"B7\" t=\"e\"><v>#FOO!</v></c></row>",
       "unknown error value '#FOO!' in sheet 'Q3', cell B7"},
      {"number that is not one", "<row r=\"7\"><c r=\"B7\"><v>12abc</v></c></row>",
       "invalid number '12abc' in sheet 'Q3', cell B7"},
      {"infinite number", "<row r=\"7\"><c r=\"B7\"><v>INF</v></c></row>",
       "invalid number 'INF' in sheet 'Q3', cell B7"},
      {"truth value that is not one", "<row r=\"7\"><c r=\"B7\" t=\"b\"><v>2</v></c></row>",
       "invalid truth value '2' in sheet 'Q3', cell B7"},
      {"impossible date", "<row r=\"7\"><c r=\"B7\" t=\"d\"><v>2023-02-29</v></c></row>",
       "invalid date '2023-02-29' in sheet 'Q3', cell B7"},
      {"unknown cell type", "<row r=\"7\"><c r=\"B7\" t=\"x\"><v>1</v></c></row>",
       "unknown cell type 'x' in sheet 'Q3', cell B7"},
      {"cell reference beyond the sheet", "<row r=\"7\"><c r=\"XFE7\"><v>1</v></c></row>",
       "invalid cell reference 'XFE7' in sheet 'Q3', row 7"},
      {"row number zero", "<row r=\"0\"/>", "row number '0' out of range in sheet 'Q3'"},
      {"row number beyond the sheet", "<row r=\"1048577\"/>",
       "row number '1048577' out of range in sheet 'Q3'"},
      {"row counted on past the last one", "<row r=\"1048576\"/><row/>",
       "a row after row 1048576 in sheet 'Q3'"},
      {"cell counted on past the last column",
       "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
       "a cell after column XFD in sheet 'Q3', row 1"},
  };
  for (const DamageCase& test : cases) {
    EXPECT_EQ(sheetFailure(oneSheet(worksheet(test.sheetData))), test.expected) << test.what;
  }
  EXPECT_EQ(sheetFailure(
                oneSheet(worksheet("", "<mergeCells><mergeCell ref=\"A1:ZZZZ9\"/></mergeCells>"))),
            "invalid merged range 'A1:ZZZZ9' in sheet 'Q3'");
}

TEST(XlsxSheet, DamagedSheetPartsAreNamedWithTheSheet) {
  EXPECT_EQ(sheetFailure(oneSheet(worksheet("<row><c></row>"))),
            "part xl/worksheets/sheet1.xml is not well-formed XML (line 2, column 177: "
            "mismatched tag) in sheet 'Q3'");
  EXPECT_EQ(sheetFailure(oneSheet("")),
            "part xl/worksheets/sheet1.xml is not well-formed XML (line 1, column 1: no element "
            "found) in sheet 'Q3'");
  EXPECT_EQ(sheetFailure(oneSheet(worksheet("")).without("xl/worksheets/sheet1.xml")),
            "part xl/worksheets/sheet1.xml is missing in sheet 'Q3'");

  std::string nested;
  for (int i = 0; i < 300; ++i) nested += "<row>";
  EXPECT_EQ(sheetFailure(oneSheet(worksheet(nested))),
            "part xl/worksheets/sheet1.xml nests elements deeper than 256 levels in sheet 'Q3'");

  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"str\">"
      "<v>&b;</v></c></row></sheetData></worksheet>";
  EXPECT_EQ(sheetFailure(oneSheet(laughs)),
            "part xl/worksheets/sheet1.xml contains a DOCTYPE or entity declaration, which "
            "workbooks never have in sheet 'Q3'");
}

TEST(XlsxSheet, CorruptedPartDataIsReportedNotRead) {
  std::string rows;
  for (int r = 1; r <= 200; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"str\"><v>MARKER-" + std::to_string(r * 7919) + "</v></c></row>";
  }
  // Stored: the bytes change after the CRC was computed.
  std::string stored = oneSheet(worksheet(rows)).stored().bytes();
  const std::size_t marker = stored.find("MARKER-");
  ASSERT_NE(marker, std::string::npos);
  stored[marker] = 'N';
  auto source = excel::openXlsx(xlsx_test::image(stored));
  try {
    source->loadSheet(0);
    ADD_FAILURE() << "a part that fails its CRC was read";
  } catch (const excel::AutomationError& error) {
    EXPECT_EQ(error.description(),
              "part xl/worksheets/sheet1.xml fails its CRC check in sheet 'Q3'");
  }

  // Deflated: a flipped byte inside the compressed stream.
  std::string deflated = oneSheet(worksheet(rows)).bytes();
  const std::size_t name = deflated.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(name, std::string::npos);
  deflated[name + 24 + 100] ^= 0x55;
  source = excel::openXlsx(xlsx_test::image(deflated));
  try {
    source->loadSheet(0);
    ADD_FAILURE() << "a damaged deflate stream was read";
  } catch (const excel::AutomationError& error) {
    EXPECT_EQ(error.description().rfind("part xl/worksheets/sheet1.xml ", 0), 0u)
        << error.description();
    EXPECT_NE(error.description().find("in sheet 'Q3'"), std::string::npos) << error.description();
  }
}

TEST(XlsxSheet, ZipBombsAreRefused) {
  excel::xlsx::PackageLimits limits;
  limits.sheet = {1 << 20, 1 << 30, 1000000};
  const std::string big = worksheet(std::string(2 << 20, ' '));
  EXPECT_EQ(sheetFailure(oneSheet(big), limits),
            "part xl/worksheets/sheet1.xml inflates to more than 1 MiB and is refused as a ZIP "
            "bomb in sheet 'Q3'");

  limits.sheet = {1 << 30, 1 << 20, 50};
  EXPECT_EQ(sheetFailure(oneSheet(big), limits),
            "part xl/worksheets/sheet1.xml inflates more than 50 times its compressed size and "
            "is refused as a ZIP bomb in sheet 'Q3'");
  // The default bounds: 80 MiB of empty rows deflate about a thousand times.
  std::string rows;
  while (rows.size() < (80u << 20)) rows += "<row r=\"5\"/>";
  EXPECT_EQ(sheetFailure(oneSheet(worksheet(rows))),
            "part xl/worksheets/sheet1.xml inflates more than 250 times its compressed size and "
            "is refused as a ZIP bomb in sheet 'Q3'");
}

TEST(XlsxSheet, OverlongTokensAndValuesAreRefused) {
  const std::string longAttribute =
      worksheet("<row r=\"1\"><c r=\"A1\" x=\"" + std::string(17 << 20, 'a') + "\"/></row>");
  EXPECT_EQ(sheetFailure(oneSheet(longAttribute)),
            "part xl/worksheets/sheet1.xml runs on for more than 16 MiB without a '>' in sheet "
            "'Q3'");

  std::string text;
  for (int i = 0; i < (9 << 20); ++i) text += "a>";
  EXPECT_EQ(sheetFailure(oneSheet(
                worksheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + text + "</v></c></row>"))),
            "a value longer than 16 MiB in sheet 'Q3', cell A1");
}

TEST(XlsxSheet, ChartSheetsLoadEmpty) {
  Package package;
  package.sheet("Chart1", "<chartsheet/>", "chartsheet").sheet("Data", worksheet(""));
  auto source = excel::openXlsx(package.file());
  EXPECT_TRUE(source->loadSheet(0)->empty());
  EXPECT_TRUE(source->loadSheet(1)->empty());
  try {
    source->loadSheet(2);
    ADD_FAILURE() << "sheet 2 of 2 loaded";
  } catch (const excel::AutomationError& error) {
    EXPECT_EQ(error.code(), excel::kBadIndex);
  }
}

}  // namespace
