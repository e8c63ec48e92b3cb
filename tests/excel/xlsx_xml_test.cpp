#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "excel/xlsx/format_error.h"
#include "excel/xlsx/iso_date.h"
#include "excel/xlsx/relationships.h"
#include "excel/xlsx/xml_scanner.h"
#include "excel/xlsx/xml_stream.h"
#include "trickle_source.h"

namespace {

using excel_test::TrickleSource;
using namespace excel::xlsx;

// Writes the events down as text: "<name a=v>", "</name>", the characters as they come.
class Recorder : public XmlHandler {
 public:
  std::string events;
  void restart() override { events.clear(); }
  void startElement(std::string_view name, const char** attributes) override {
    events += "<" + std::string(name);
    for (; *attributes != nullptr; attributes += 2) {
      events += " " + std::string(attributes[0]) + "=" + attributes[1];
    }
    events += ">";
  }
  void endElement(std::string_view name) override { events += "</" + std::string(name) + ">"; }
  void characters(std::string_view text) override { events += text; }
};

std::optional<std::string> scanned(const std::string& xml, std::size_t step) {
  TrickleSource source(xml, step);
  Recorder recorder;
  if (!XmlScanner(source, recorder).run()) return std::nullopt;
  return recorder.events;
}

// Expat's events, or "error: ..." when it refuses the document.
std::string expatEvents(const std::string& xml) {
  MemorySource source(xml);
  Recorder recorder;
  try {
    parseXmlWithExpat(source, recorder, "p");
  } catch (const FormatError& error) {
    return std::string("error: ") + error.what();
  }
  return recorder.events;
}

TEST(XlsxXml, ScannerReportsWhatExpatReportsWhereverTheInputIsCut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a/>", "<a></a>"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a>x</a>\n", "<a>x</a>"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>", "<a></a>"},
      {"<x:a xmlns:x=\"u\" x:b='1' c = \"2\" ><x:b/></x:a >", "<a xmlns:x=u x:b=1 c=2><b></b></a>"},
      {"<a v=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\t\n>\">&lt;&#x1F600;&amp;</a>",
       "<a v=<&>\"'AB  >><\xF0\x9F\x98\x80&</a>"},
      {"<a t='\"'>caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80\t\n</a>",
       "<a t=\">caf\xC3\xA9 \xE6\xBC\xA2 \xF0\x9F\x98\x80\t\n</a>"},
      {"<r><c r=\"A1\" s=\"1\" t=\"s\"><v>12</v></c><c r=\"B1\"><v>1.5E-3</v></c></r>",
       "<r><c r=A1 s=1 t=s><v>12</v></c><c r=B1><v>1.5E-3</v></c></r>"},
      {"<a>&#13;&#10;&#9;</a>", "<a>\r\n\t</a>"},
  };
  for (const auto& [xml, events] : cases) {
    EXPECT_EQ(expatEvents(xml), events) << xml;
    for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, xml.size()}) {
      EXPECT_EQ(scanned(xml, step), std::optional<std::string>(events)) << step << ": " << xml;
    }
  }
}

TEST(XlsxXml, ScannerLeavesEverythingElseToExpat) {
  const std::vector<std::string> declined = {
      // Well-formed, but not the scanner's business.
      "<a><!-- note --></a>",
      "<a><![CDATA[x<y]]></a>",
      "<?xml-stylesheet href='s'?><a/>",
      "<a><?pi data?></a>",
      "<a>x>y</a>",
      "<a>x\r\ny</a>",
      "<a v='x\ry'/>",
      "<\xC3\xA9l\xC3\xA9ment/>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
      "\xFF\xFE<\0a\0/\0>\0",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a><a/>",
      // Malformed.
      "",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "text<a/>",
      "<a/>text",
      "<a x='1' x='2'/>",
      "<a x='1'y='2'/>",
      "<a x=1/>",
      "<a x='<'/>",
      "<a>&nbsp;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#X41;</a>",
      "<a>\x01</a>",
      "<a>\xC3</a>",
      "<a>\xC0\x80</a>",
      "<a>\xED\xA0\x80</a>",
      "<a>\xEF\xBF\xBE</a>",
      "<a>\xF4\x90\x80\x80</a>",
      "< a/>",
      "<a / >",
      "</a>",
      "<a></a >x",
      "<?xml version=\"1.1\"?><a/>",
      " <?xml version=\"1.0\"?><a/>",
  };
  for (const std::string& xml : declined) {
    EXPECT_EQ(scanned(xml, xml.size() + 1), std::nullopt) << xml;
  }
}

TEST(XlsxXml, ScannerHandsTheDocumentToExpatFromTheStart) {
  const std::string xml = "<a><b x='1'/>text<!-- c --><b/></a>";
  Recorder recorder;
  parseXml([&] { return std::make_unique<MemorySource>(xml); }, recorder, "p");
  EXPECT_EQ(recorder.events, "<a><b x=1></b>text<b></b></a>");
}

TEST(XlsxXml, IsoDatesBecomeSerialNumbers) {
  struct Case {
    const char* text;
    bool date1904;
    std::optional<double> serial;
  };
  const std::vector<Case> cases = {
      {"1900-01-01", false, 1},
      {"1900-02-28", false, 59},
      {"1900-02-29", false, 60},
      {"1900-03-01", false, 61},
      {"1899-12-31", false, 0},
      {"1899-12-30", false, -1},
      {"2024-02-29T18:00:00", false, 45351.75},
      {"2024-03-01T00:00:00.000Z", false, 45352},
      {"2024-03-01T06:00:00+05:30", false, 45352.25},
      {"2024-03-01T24:00:00", false, 45353},
      {"9999-12-31", false, 2958465},
      {"12:00", false, 0.5},
      {"06:00:30.5", false, (6 * 3600 + 30.5) / 86400},
      {"1904-01-01", true, 0},
      {"1904-01-02T12:00:00", true, 1.5},
      {"2024-03-01", true, 43890},
      {"1900-02-29", true, std::nullopt},
      {"2023-02-29", false, std::nullopt},
      {"2024-13-01", false, std::nullopt},
      {"2024-1-01", false, std::nullopt},
      {"2024-01-01T25:00:00", false, std::nullopt},
      {"2024-01-01T24:00:01", false, std::nullopt},
      {"2024-01-01T10:60", false, std::nullopt},
      {"2024-01-01 10:00", false, std::nullopt},
      {"2024-01-01T10:00:00+1", false, std::nullopt},
      {"45352", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& test : cases) {
    const auto serial = isoDateToSerial(test.text, test.date1904);
    ASSERT_EQ(serial.has_value(), test.serial.has_value()) << test.text;
    if (serial) {
      EXPECT_DOUBLE_EQ(*serial, *test.serial) << test.text;
    }
  }
}

TEST(XlsxXml, RelationshipTargetsResolveAgainstTheSourceFolder) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"", "/xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "../other/./s.xml", "other/s.xml"},
      {"xl/workbook.xml", "worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "../../escape.xml", ""},
  };
  for (const auto& [source, target, expected] : cases) {
    EXPECT_EQ(resolveTarget(source, target), expected) << source << " + " << target;
  }
  EXPECT_EQ(relationshipsPartName(""), "_rels/.rels");
  EXPECT_EQ(relationshipsPartName("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(percentDecoded("a%20b%2Fc%zz%4"), "a b/c%zz%4");
}

}  // namespace
