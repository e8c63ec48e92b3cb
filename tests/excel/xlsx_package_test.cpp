#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/automation_error.h"
#include "excel/xlsx/xlsx_source.h"
#include "failure_text.h"
#include "xlsx_test_package.h"

namespace {

using xlsx_test::kMainNs;
using xlsx_test::Package;
using xlsx_test::worksheet;

// The description openXlsx fails with, or "" when it opens.
std::string openFailure(const excel::FileImage& file) {
  return excel_test::failureText([&] { excel::openXlsx(file); }, "");
}

std::string relationships(const std::string& body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

TEST(XlsxPackage, SheetsComeInWorkbookOrderWithKindAndVisibility) {
  Package package;
  package.sheet("Data", worksheet(""))
      .sheet("Chart 1", "<chartsheet/>", "chartsheet")
      .sheet("Dialog", "<dialogsheet/>", "dialogsheet", "hidden")
      .sheet("Macro1", worksheet(""), "macrosheet", "veryHidden")
      .sheet("Old macro", worksheet(""), "xlIntlMacrosheet", "visible")
      .sheet("Caf\xC3\xA9 _x005F_x0041_", worksheet(""));
  auto source = excel::openXlsx(package.file());
  const auto& sheets = source->info().sheets;
  ASSERT_EQ(sheets.size(), 6u);
  using excel::SheetKind;
  using excel::SheetVisibility;
  const std::vector<std::tuple<std::string, SheetKind, SheetVisibility>> expected = {
      {"Data", SheetKind::Worksheet, SheetVisibility::Visible},
      {"Chart 1", SheetKind::Chart, SheetVisibility::Visible},
      {"Dialog", SheetKind::Dialog, SheetVisibility::Hidden},
      {"Macro1", SheetKind::Macro, SheetVisibility::VeryHidden},
      {"Old macro", SheetKind::Macro, SheetVisibility::Visible},
      {"Caf\xC3\xA9 _x0041_", SheetKind::Worksheet, SheetVisibility::Visible},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sheets[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(sheets[i].kind, std::get<1>(expected[i])) << sheets[i].name;
    EXPECT_EQ(sheets[i].visibility, std::get<2>(expected[i])) << sheets[i].name;
  }
}

TEST(XlsxPackage, SheetOrderIsTheWorkbooksNotTheRelationships) {
  Package package;
  package.sheet("One", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"))
      .sheet("Two", worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
  package.part("xl/workbook.xml", std::string("<workbook ") + kMainNs +
                                      "><sheets><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/>"
                                      "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                      "</workbook>");
  auto source = excel::openXlsx(package.file());
  ASSERT_EQ(source->info().sheets.size(), 2u);
  EXPECT_EQ(source->info().sheets[0].name, "Two");
  EXPECT_EQ(source->loadSheet(0)->find(1, 1)->number(), 2);
  EXPECT_EQ(source->loadSheet(1)->find(1, 1)->number(), 1);
}

TEST(XlsxPackage, DateSystemFlag) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"date1904=\"1\"", true},
      {"date1904=\"true\"", true},
      {"date1904=\"0\"", false},
      {"date1904=\"false\" defaultThemeVersion=\"124226\"", false},
  };
  for (const auto& [attributes, expected] : cases) {
    Package package;
    package.sheet("S", worksheet("")).workbookPr(attributes);
    EXPECT_EQ(excel::openXlsx(package.file())->info().date1904, expected) << attributes;
  }
}

TEST(XlsxPackage, StylesGiveEachCellFormatItsNumberFormat) {
  Package package;
  package.sheet("S", worksheet(""))
      .styles(std::string("<styleSheet ") + kMainNs +
              "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"&quot;x&quot;_x005F_x0030_@\"/></numFmts>"
              "<cellStyleXfs><xf numFmtId=\"9\"/></cellStyleXfs>"
              "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" "
              "applyNumberFormat=\"1\"/><xf numFmtId=\"164\"/><xf/></cellXfs>"
              "<dxfs><dxf><numFmt numFmtId=\"166\" formatCode=\"0%\"/></dxf></dxfs>"
              "</styleSheet>");
  auto source = excel::openXlsx(package.file());
  EXPECT_EQ(source->info().styleFormats, (std::vector<std::uint32_t>{0, 14, 164, 0}));
  const auto& codes = source->info().formatCodes;
  EXPECT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes.at(164), "0.000");
  EXPECT_EQ(codes.at(165), "\"x\"_x0030_@");
}

TEST(XlsxPackage, alternate_content_in_styles_counts_only_its_fallback) {
  Package package;
  package.sheet("S", worksheet(""))
      .styles(std::string("<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/"
                          "spreadsheetml/2006/main\" xmlns:mc=\"http://schemas.openxmlformats.org/"
                          "markup-compatibility/2006\"><x:cellXfs><x:xf numFmtId=\"1\"/>"
                          "<mc:AlternateContent><mc:Choice Requires=\"hs\"><x:xf numFmtId=\"2\"/>"
                          "<x:xf numFmtId=\"3\"/></mc:Choice><mc:Fallback><x:xf numFmtId=\"4\"/>"
                          "</mc:Fallback></mc:AlternateContent><x:xf numFmtId=\"5\"/></x:cellXfs>"
                          "</x:styleSheet>"));
  auto source = excel::openXlsx(package.file());
  EXPECT_EQ(source->info().styleFormats, (std::vector<std::uint32_t>{1, 4, 5}));
}

TEST(XlsxPackage, WorkbookWithoutStylesHasOneGeneralStyle) {
  Package package;
  package.sheet("S", worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>"));
  auto source = excel::openXlsx(package.file());
  EXPECT_EQ(source->info().styleFormats, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(source->info().formatCodes.empty());
  EXPECT_EQ(excel_test::failureText([&] { source->loadSheet(0); }, "style 1 of 1 accepted"),
            "style index 1 out of range in sheet 'S', cell A1");
}

TEST(XlsxPackage, SharedStringsAreTheTextOfEachItem) {
  const std::vector<std::pair<std::string, std::string>> items = {
      {"<si><t>plain</t></si>", "plain"},
      {"<si><t>  trimmed\n</t></si>", "trimmed"},
      {"<si><t xml:space=\"preserve\">  kept </t></si>", "  kept "},
      {"<si xml:space=\"preserve\"><t> item </t></si>", " item "},
      {"<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and </t></r>"
       "<r><t>plain</t></r></si>",
       "bold and plain"},
      {"<si><t>\xE6\xBC\xA2\xE5\xAD\x97</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x81\x8B\xE3\x82\x93"
       "</t></rPh><phoneticPr fontId=\"1\"/></si>",
       "\xE6\xBC\xA2\xE5\xAD\x97"},
      {"<si><t>a_x000D__x000A_b</t></si>", "a\r\nb"},
      {"<si><t>_x005F_x0041_ and _x0041_ and _x00e9_</t></si>", "_x0041_ and A and \xC3\xA9"},
      {"<si><t>_xD83D__xDE00_ _xD800_ _x12_</t></si>", "\xF0\x9F\x98\x80 \xEF\xBF\xBD _x12_"},
      {"<si><t>&amp;&lt;&#x41;&#66;</t></si>", "&<AB"},
      {"<si/>", ""},
      {"<si><t/></si>", ""},
  };
  std::string sst = std::string("<sst ") + kMainNs + ">";
  std::string rows;
  for (std::size_t i = 0; i < items.size(); ++i) {
    sst += items[i].first;
    rows += "<row><c t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
  }
  Package package;
  package.sheet("S", worksheet(rows)).sharedStrings(sst + "</sst>");
  auto source = excel::openXlsx(package.file());
  auto cells = source->loadSheet(0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const excel::Cell* cell = cells->find(static_cast<std::uint32_t>(i + 1), 1);
    ASSERT_NE(cell, nullptr) << i;
    EXPECT_EQ(cells->string(*cell), items[i].second) << items[i].first;
  }
}

TEST(XlsxPackage, RelationshipTargetsResolveAnywhereInThePackage) {
  Package package;
  package.part("_rels/.rels",
               relationships("<Relationship Id=\"a\" Type=\"http://purl.oclc.org/ooxml/"
                             "officeDocument/relationships/officeDocument\" "
                             "Target=\"/book/main.xml\"/>"));
  package.part("book/main.xml", std::string("<workbook ") + kMainNs +
                                    "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"s\"/>"
                                    "</sheets></workbook>");
  package.part("book/_rels/main.xml.rels",
               relationships("<Relationship Id=\"s\" Type=\"http://purl.oclc.org/ooxml/"
                             "officeDocument/relationships/worksheet\" "
                             "Target=\"../Sheets/Sheet%20One.xml\"/>"));
  package.part("Sheets/Sheet One.xml", worksheet("<row><c><v>5</v></c></row>"));
  package.without("xl/workbook.xml").without("xl/_rels/workbook.xml.rels");
  package.without("[Content_Types].xml");
  auto source = excel::openXlsx(package.file());
  ASSERT_EQ(source->info().sheets.size(), 1u);
  EXPECT_EQ(source->loadSheet(0)->find(1, 1)->number(), 5);
}

struct OpenCase {
  const char* what;
  excel::FileImage file;
  std::string reason;
};

TEST(XlsxPackage, FilesThatAreNotWorkbooksFailToOpenWithTheReason) {
  Package good;
  good.sheet("A", worksheet(""));
  const std::string goodBytes = good.bytes();

  Package noSheets;
  noSheets.part("xl/workbook.xml", std::string("<workbook ") + kMainNs + "><sheets/></workbook>");
  Package unknownId;
  unknownId.sheet("A", worksheet(""))
      .part("xl/workbook.xml", std::string("<workbook ") + kMainNs +
                                   "><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId9\"/>"
                                   "</sheets></workbook>");
  Package aliased;
  aliased.sheet("A", worksheet(""))
      .sheet("B", worksheet(""))
      .part("xl/workbook.xml", std::string("<workbook ") + kMainNs +
                                   "><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"
                                   "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId1\"/></sheets>"
                                   "</workbook>");
  Package unnamed;
  unnamed.sheet("A", worksheet(""))
      .part("xl/workbook.xml", std::string("<workbook ") + kMainNs +
                                   "><sheets><sheet sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                   "</workbook>");
  Package document;
  document.part("xl/workbook.xml",
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                "main\"/>");
  Package unknownKind;
  unknownKind.sheet("A", worksheet(""), "slide");
  Package laughs;
  laughs.sheet("A", worksheet(""))
      .part("xl/workbook.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
            "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><workbook><sheets>"
            "<sheet name=\"&lol2;\" r:id=\"rId1\"/></sheets></workbook>");
  Package missingStrings;
  missingStrings.sheet("A", worksheet("")).sharedStrings("<sst/>").without("xl/sharedStrings.xml");
  Package badFormatId;
  badFormatId.sheet("A", worksheet(""))
      .styles("<styleSheet><cellXfs><xf numFmtId=\"x1\"/></cellXfs></styleSheet>");

  const std::vector<OpenCase> cases = {
      {"empty file", xlsx_test::image(""), "the file is empty"},
      {"text file", xlsx_test::image("just some text, not a workbook"),
       "the file is not a ZIP package"},
      {"truncated package", xlsx_test::image(goodBytes.substr(0, goodBytes.size() / 2)),
       "the file is not a ZIP package"},
      {"no package relationships", Package(good).without("_rels/.rels").file(),
       "the package has no workbook part"},
      {"missing workbook part", Package(good).without("xl/workbook.xml").file(),
       "the workbook part xl/workbook.xml is missing"},
      {"malformed workbook part",
       Package(good).part("xl/workbook.xml", "<workbook><sheets>").file(),
       "part xl/workbook.xml is not well-formed XML (line 1, column 19: no element found)"},
      {"entity declarations", laughs.file(),
       "part xl/workbook.xml contains a DOCTYPE or entity declaration, which workbooks never "
       "have"},
      {"word processing document", document.file(),
       "part xl/workbook.xml is not a workbook (its root is <document>)"},
      {"no sheets", noSheets.file(), "the workbook lists no sheets"},
      {"unknown relationship id", unknownId.file(),
       "sheet 'A' refers to relationship 'rId9', which the workbook does not define"},
      {"two sheets on one part", aliased.file(),
       "sheets 'A' and 'B' share the part xl/worksheets/sheet1.xml"},
      {"sheet without a name", unnamed.file(), "sheet 1 of the workbook has no name"},
      {"unknown sheet kind", unknownKind.file(), "sheet 'A' is of an unknown kind ('slide')"},
      {"missing shared strings", missingStrings.file(),
       "the shared strings part xl/sharedStrings.xml is missing"},
      {"number format id that is not a number", badFormatId.file(),
       "number format id 'x1' of a cell format in the styles part is not a number"},
  };
  for (const OpenCase& test : cases) {
    EXPECT_EQ(openFailure(test.file), "Open method of Workbooks class failed: " + test.reason)
        << test.what;
  }
}

TEST(XlsxPackage, StoredPartsAndAbsentContentTypesDoNotMatter) {
  Package package;
  package.sheet("S", worksheet("<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"))
      .stored()
      .without("[Content_Types].xml");
  auto source = excel::openXlsx(package.file());
  auto cells = source->loadSheet(0);
  EXPECT_EQ(cells->string(*cells->find(1, 1)), "x");
}

}  // namespace
