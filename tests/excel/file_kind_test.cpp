#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "excel/automation_error.h"
#include "excel/workbook_file.h"
#include "failure_text.h"
#include "xls_test_builder.h"

namespace {

using namespace xls_test;

std::string openError(std::string bytes) {
  return excel_test::failureText(
      [&] { excel::openWorkbookImage(excel::fileImage(std::move(bytes))); },
      "(opened)");
}

// The first entry of an OpenDocument package: "mimetype", stored, holding the media type.
std::string openDocumentHead(std::string_view mediaType) {
  std::string zip = "PK\x03\x04";
  zip.append(22, '\0');
  put16(zip, 8);  // name length
  put16(zip, 0);  // extra length
  zip += "mimetype";
  zip += mediaType;
  return zip + "PK\x01\x02" + std::string(40, '\0');
}

std::string bytes(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

std::string reason(std::string_view what) {
  return "Open method of Workbooks class failed: the file is " + std::string(what) +
         ", not an Excel workbook";
}

TEST(FileKind, files_of_other_programs_are_named_after_what_they_are) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {openDocumentHead("application/vnd.oasis.opendocument.spreadsheet"),
       reason("an OpenDocument spreadsheet (.ods)")},
      {openDocumentHead("application/vnd.oasis.opendocument.text"),
       reason("an OpenDocument text document (.odt)")},
      {bytes({0, 0, 2, 0, 0x06, 0x04, 0x06, 0x00, 0x08, 0x00}), reason("a Lotus 1-2-3 worksheet")},
      {bytes({0, 0, 0x1A, 0, 0x00, 0x10, 0x04, 0x00, 0, 0, 0, 0}),
       reason("a Lotus 1-2-3 worksheet")},
      {bytes({0, 0, 0x1A, 0, 0x02, 0x10, 0x04, 0x00, 0, 0, 0, 0}),
       reason("a Lotus 1-2-3 worksheet")},
      {bytes({0, 0, 2, 0, 0x20, 0x51, 0, 0}), reason("a Quattro Pro spreadsheet")},
      {bytes({0, 0, 2, 0, 0x02, 0x10, 0, 0}), reason("a Quattro Pro spreadsheet")},
      {"\xEF\xBB\xBF  <HTML xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><body><table>",
       reason("a web page (HTML)")},
      {"<!DOCTYPE html><html><body></body></html>", reason("a web page (HTML)")},
      {"<table><tr><td>1</td></tr></table>", reason("a web page (HTML)")},
      {"MIME-Version: 1.0\r\nContent-Type: multipart/related;",
       reason("a web page archive (MHTML)")},
      {"<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n<Workbook "
       "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">",
       reason("an XML Spreadsheet 2003 document")},
      {"<?xml version=\"1.0\"?><note/>", reason("an XML document")},
      {"%PDF-1.7\n", reason("a PDF document")},
      {"name,amount\nA,1\n", reason("plain text")},
      {bytes({0x7F, 'E', 'L', 'F', 0, 0}),
       "Open method of Workbooks class failed: the file is not an Excel workbook (.xlsx, .xlsb "
       "or .xls)"},
  };
  for (const auto& c : cases) EXPECT_EQ(openError(c.bytes), c.expected) << c.bytes;
}

TEST(FileKind, compound_files_without_a_workbook_say_what_they_hold) {
  const struct {
    std::string stream;
    std::string expected;
  } cases[] = {
      {"WordDocument", reason("a Word document")},
      {"PowerPoint Document", reason("a PowerPoint presentation")},
      {"NativeContent_MAIN", reason("a Quattro Pro spreadsheet")},
      {"Contents",
       "Open method of Workbooks class failed: the file is a compound document that holds no "
       "Excel workbook"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openError(buildCompoundFile({{c.stream, std::string(100, 'x')}}).bytes), c.expected);
  }
}

}  // namespace
