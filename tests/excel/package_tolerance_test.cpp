// What Excel tolerates in a package, for .xlsx and .xlsb alike, and how openPackage picks
// the reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_listing.h"
#include "excel/automation_error.h"
#include "excel/workbook_source.h"
#include "failure_text.h"
#include "xlsb_test_package.h"
#include "xlsx_test_package.h"

namespace {

using excel_test::listing;

const std::string kXlsxSheet = xlsx_test::worksheet("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>");
const std::string kXlsbSheet =
    xlsb_test::sheetBin(xlsb_test::rowHeader(0) + xlsb_test::rkCell(0, (7 << 2) | 2));

std::vector<std::string> firstSheet(const excel::FileImage& file) {
  return listing(*excel::openPackage(file)->loadSheet(0));
}

std::string openFailure(const excel::FileImage& file) {
  return excel_test::failureText([&] { firstSheet(file); }, "");
}

// Moves the one-sheet workbook part of `package` to `part` in xl/, its relationships along,
// and points the package's officeDocument relationship at it through `target`.
void moveWorkbookPart(xlsx_test::Package& package, const std::string& part,
                      const std::string& target) {
  const std::string relationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  package.without("xl/workbook.xml")
      .without("xl/_rels/workbook.xml.rels")
      .part(part, package.workbookXml())
      .part("xl/_rels/" + part.substr(3) + ".rels",
            relationships + "<Relationship Id=\"rId1\" Type=\"" + xlsx_test::kRelationshipType +
                "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>")
      .part("_rels/.rels", relationships + "<Relationship Id=\"r\" Type=\"" +
                               xlsx_test::kRelationshipType + "officeDocument\" Target=\"" +
                               target + "\"/></Relationships>");
}

std::string backslashes(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string upperCase(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string leadingSlash(const std::string& name) { return "/" + name; }

// The xlsx test package has no renaming: the entries are rebuilt from its bytes.
std::string renamedXlsx(const xlsx_test::Package& package,
                        std::string (*rename)(const std::string&)) {
  const std::string bytes = package.bytes();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  std::vector<xlsx_test::Entry> entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, content.data(), stat.size);
    zip_fclose(file);
    entries.push_back({rename(stat.name), content, false});
  }
  zip_discard(archive);
  zip_error_fini(&error);
  return xlsx_test::zipBytes(entries);
}

TEST(PackageTolerance, EntryNamesWithBackslashesOrInAnotherCaseAreFound) {
  xlsx_test::Package xlsx;
  xlsx.sheet("S", kXlsxSheet);
  xlsb_test::Package xlsb;
  xlsb.sheet(u"S", kXlsbSheet);
  for (auto rename : {backslashes, upperCase, leadingSlash}) {
    EXPECT_EQ(firstSheet(xlsx_test::image(renamedXlsx(xlsx, rename))),
              std::vector<std::string>{"A1=7"});
    EXPECT_EQ(firstSheet(xlsb_test::Package(xlsb).renameEntries(rename).file()),
              std::vector<std::string>{"A1=7"});
  }
}

TEST(PackageTolerance, SheetEntriesWithAnEmptyRelationshipIdAreLeftOut) {
  xlsx_test::Package package;
  package.sheet("Data", kXlsxSheet)
      .part("xl/workbook.xml", std::string("<workbook ") + xlsx_test::kMainNs +
                                   "><sheets><sheet name=\"Module1\" sheetId=\"1\" r:id=\"\"/>"
                                   "<sheet name=\"Data\" sheetId=\"2\" r:id=\"rId1\"/></sheets>"
                                   "</workbook>");
  auto source = excel::openPackage(package.file());
  ASSERT_EQ(source->info().sheets.size(), 1u);
  EXPECT_EQ(source->info().sheets[0].name, "Data");
  EXPECT_EQ(listing(*source->loadSheet(0)), std::vector<std::string>{"A1=7"});

  // Without the attribute at all, the entry is still damage.
  package.part("xl/workbook.xml", std::string("<workbook ") + xlsx_test::kMainNs +
                                      "><sheets><sheet name=\"Data\" sheetId=\"2\"/></sheets>"
                                      "</workbook>");
  EXPECT_EQ(openFailure(package.file()),
            "Open method of Workbooks class failed: sheet 'Data' has no relationship id");
}

TEST(PackageTolerance, TheWorkbookPartIsFoundWhateverItsName) {
  xlsx_test::Package xlsx;
  xlsx.sheet("S", kXlsxSheet);
  moveWorkbookPart(xlsx, "xl/main book.xml", "/xl/main%20book.xml");
  EXPECT_EQ(firstSheet(xlsx.file()), std::vector<std::string>{"A1=7"});

  xlsb_test::Package xlsb;
  xlsb.workbookPart("data/Book.bin").sheet(u"S", kXlsbSheet);
  EXPECT_EQ(firstSheet(xlsb.file()), std::vector<std::string>{"A1=7"});
}

TEST(PackageDispatch, TheWorkbookPartsContentTypeOrElseItsNameChoosesTheReader) {
  const std::string binaryOverride =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/XL/BOOK.DAT\" ContentType=\"" +
      xlsb_test::kBinaryWorkbookType + "\"/></Types>";
  const std::string xmlOverride =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"bin\" ContentType=\"" +
      xlsb_test::kBinaryWorkbookType +
      "\"/>"
      "<Override PartName=\"/xl/workbook.bin\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
  const std::string unrelated =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/></Types>";

  struct Case {
    const char* what;
    excel::FileImage file;
  };
  xlsb_test::Package xlsb;
  xlsb.sheet(u"S", kXlsbSheet);
  // A binary workbook part under an XML name, and an XML one under a binary name.
  xlsx_test::Package xmlNamedBin;
  xmlNamedBin.sheet("S", kXlsxSheet);
  moveWorkbookPart(xmlNamedBin, "xl/workbook.bin", "xl/workbook.bin");
  xmlNamedBin.part("[Content_Types].xml", xmlOverride);

  const std::vector<Case> cases = {
      {"binary by its Default content type", xlsb.file()},
      {"binary by its Override, under another name", xlsb_test::Package()
                                                         .workbookPart("xl/book.dat")
                                                         .sheet(u"S", kXlsbSheet)
                                                         .contentTypes(binaryOverride)
                                                         .file()},
      {"binary by name: no content types part", xlsb_test::Package(xlsb).contentTypes("").file()},
      {"binary by name: damaged content types",
       xlsb_test::Package(xlsb).contentTypes("<Types><Default").file()},
      {"binary by name: the content type names no workbook",
       xlsb_test::Package(xlsb).contentTypes(unrelated).file()},
      {"XML by its Override, under a binary name", xmlNamedBin.file()},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(openFailure(test.file), "") << test.what;
    EXPECT_EQ(firstSheet(test.file), std::vector<std::string>{"A1=7"}) << test.what;
  }
}

}  // namespace
