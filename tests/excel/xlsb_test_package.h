#pragma once

// Small .xlsb packages built in memory for the .xlsb reader's tests: a record writer and a
// package of binary parts.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx_test_package.h"

namespace xlsb_test {

inline std::string u8(std::uint8_t value) { return std::string(1, static_cast<char>(value)); }
inline std::string u16(std::uint16_t value) { return u8(value & 0xFF) + u8(value >> 8); }
inline std::string u32(std::uint32_t value) {
  return u16(static_cast<std::uint16_t>(value & 0xFFFF)) +
         u16(static_cast<std::uint16_t>(value >> 16));
}
inline std::string f64(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}
// An XLWideString.
inline std::string wide(std::u16string_view text) {
  std::string out = u32(static_cast<std::uint32_t>(text.size()));
  for (const char16_t unit : text) out += u16(static_cast<std::uint16_t>(unit));
  return out;
}

// The header of a record: type in 1-2 and size in 1-4 bytes of 7 bits each.
inline std::string header(std::uint32_t type, std::uint32_t size) {
  std::string out;
  out += static_cast<char>((type & 0x7F) | (type > 0x7F ? 0x80 : 0));
  if (type > 0x7F) out += static_cast<char>(type >> 7);
  do {
    std::uint8_t byte = size & 0x7F;
    size >>= 7;
    if (size != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (size != 0);
  return out;
}
inline std::string record(std::uint32_t type, const std::string& body = "") {
  return header(type, static_cast<std::uint32_t>(body.size())) + body;
}

// Sheet records; rows and columns 0-based as stored.
inline std::string rowHeader(std::uint32_t row) {
  return record(0, u32(row) + u32(0) + u16(300) + u8(0) + u8(0) + u8(0) + u32(0));
}
inline std::string cell(std::uint32_t column, std::uint32_t style) {
  return u32(column) + u32(style);
}
// The flags and the empty formula after a formula record's cached result.
inline std::string formulaTail() { return u16(0) + u32(0) + u32(0); }
inline std::string rkCell(std::uint32_t column, std::uint32_t rk, std::uint32_t style = 0) {
  return record(2, cell(column, style) + u32(rk));
}
inline std::string realCell(std::uint32_t column, double value, std::uint32_t style = 0) {
  return record(5, cell(column, style) + f64(value));
}
inline std::string sharedCell(std::uint32_t column, std::uint32_t index, std::uint32_t style = 0) {
  return record(7, cell(column, style) + u32(index));
}
inline std::string textCell(std::uint32_t column, std::u16string_view text,
                            std::uint32_t style = 0) {
  return record(6, cell(column, style) + wide(text));
}
inline std::string mergeCell(std::uint32_t firstRow, std::uint32_t lastRow,
                             std::uint32_t firstColumn, std::uint32_t lastColumn) {
  return record(176, u32(firstRow) + u32(lastRow) + u32(firstColumn) + u32(lastColumn));
}

// A worksheet part around `records`.
inline std::string sheetBin(const std::string& records) {
  return record(129) + record(148, u32(0) + u32(0) + u32(0) + u32(0)) + record(145) + records +
         record(146) + record(130);
}

// A BrtBundleSh in Excel's layout.
inline std::string bundleSheet(std::uint32_t state, std::uint32_t tab, std::u16string_view id,
                               std::u16string_view name) {
  return record(156, u32(state) + u32(tab) + wide(id) + wide(name));
}

inline const std::string kBinaryWorkbookType =
    "application/vnd.ms-excel.sheet.binary.macroEnabled.main";

// A binary workbook package: sheets in order, each with its own part, plus styles (cell
// formats by number format id, number format codes) and shared strings. Parts can be
// replaced or added by name before bytes() builds it.
class Package {
 public:
  Package& sheet(const std::u16string& name, const std::string& content,
                 const std::string& type = "worksheet", std::uint32_t state = 0) {
    const std::size_t n = m_sheets.size() + 1;
    std::u16string id = u"rId";
    for (const char digit : std::to_string(n)) id += static_cast<char16_t>(digit);
    const std::string folder = type == "chartsheet" ? "chartsheets" : "worksheets";
    const std::string part = folder + "/sheet" + std::to_string(n) + ".bin";
    m_sheets.push_back(bundleSheet(state, static_cast<std::uint32_t>(n), id, name));
    m_relationships += "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"" +
                       xlsx_test::kRelationshipType + type + "\" Target=\"" + part + "\"/>";
    m_parts[m_folder + part] = content;
    return *this;
  }
  // A BrtBundleSh of the caller's making (no relationship or part is added).
  Package& bundle(const std::string& bundleRecord) {
    m_sheets.push_back(bundleRecord);
    return *this;
  }
  Package& styles(const std::vector<std::uint16_t>& cellFormats,
                  const std::map<std::uint16_t, std::u16string>& codes = {}) {
    std::string body = record(278);
    body += record(615, u32(static_cast<std::uint32_t>(codes.size())));
    for (const auto& [id, code] : codes) body += record(44, u16(id) + wide(code));
    body += record(616);
    // A named style first: its BrtXF must not count as a cell format.
    body += record(626, u32(1)) + record(47, u16(0xFFFF) + u16(9) + std::string(12, '\0')) +
            record(627);
    body += record(617, u32(static_cast<std::uint32_t>(cellFormats.size())));
    for (const std::uint16_t id : cellFormats)
      body += record(47, u16(0) + u16(id) + std::string(12, '\0'));
    body += record(618) + record(279);
    return stylesPart(body);
  }
  Package& stylesPart(const std::string& content) {
    m_relationships += std::string("<Relationship Id=\"rIdS\" Type=\"") +
                       xlsx_test::kRelationshipType + "styles\" Target=\"styles.bin\"/>";
    m_parts[m_folder + "styles.bin"] = content;
    return *this;
  }
  Package& sharedStrings(const std::vector<std::u16string>& texts) {
    std::string body = record(159, u32(static_cast<std::uint32_t>(texts.size())) +
                                       u32(static_cast<std::uint32_t>(texts.size())));
    for (const std::u16string& text : texts) body += record(19, u8(0) + wide(text));
    return sharedStringsPart(body + record(160));
  }
  Package& sharedStringsPart(const std::string& content) {
    m_relationships += std::string("<Relationship Id=\"rIdT\" Type=\"") +
                       xlsx_test::kRelationshipType +
                       "sharedStrings\" Target=\"sharedStrings.bin\"/>";
    m_parts[m_folder + "sharedStrings.bin"] = content;
    return *this;
  }
  Package& date1904() {
    m_wbFlags = 1;
    return *this;
  }
  // Where the workbook part lives ("xl/workbook.bin" unless changed); sheets added later
  // go beside it.
  Package& workbookPart(const std::string& name) {
    m_workbookPart = name;
    m_folder = name.substr(0, name.rfind('/') + 1);
    return *this;
  }
  // The [Content_Types].xml to write ("" for none).
  Package& contentTypes(const std::string& xml) {
    m_contentTypes = xml;
    return *this;
  }
  Package& part(const std::string& name, const std::string& content) {
    m_parts[name] = content;
    return *this;
  }
  Package& without(const std::string& name) {
    m_removed.push_back(name);
    return *this;
  }
  // Entry names rewritten as a writer with other habits would (e.g. '/' as '\').
  Package& renameEntries(std::string (*rename)(const std::string&)) {
    m_rename = rename;
    return *this;
  }

  std::string workbookBin() const {
    std::string out = record(131) + record(153, u32(m_wbFlags) + u32(0) + wide(u"")) + record(143);
    for (const std::string& sheet : m_sheets) out += sheet;
    return out + record(144) + record(132);
  }

  std::string bytes() const {
    const std::string relsFolder = m_workbookPart.substr(0, m_workbookPart.rfind('/') + 1);
    const std::string relsFile = m_workbookPart.substr(m_workbookPart.rfind('/') + 1);
    std::map<std::string, std::string> parts = {
        {"_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships "
                                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                            xlsx_test::kRelationshipType + "officeDocument\" Target=\"" +
                            m_workbookPart + "\"/></Relationships>"},
        {m_workbookPart, workbookBin()},
        {relsFolder + "_rels/" + relsFile + ".rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             m_relationships + "</Relationships>"},
    };
    if (!m_contentTypes.empty()) parts["[Content_Types].xml"] = m_contentTypes;
    for (const auto& [name, content] : m_parts) parts[name] = content;
    std::vector<xlsx_test::Entry> entries;
    for (const std::string& name : m_removed) parts.erase(name);
    for (const auto& [name, content] : parts) {
      entries.push_back({m_rename != nullptr ? m_rename(name) : name, content, false});
    }
    return xlsx_test::zipBytes(entries);
  }

  excel::FileImage file() const { return xlsx_test::image(bytes()); }

 private:
  std::vector<std::string> m_sheets;
  std::vector<std::string> m_removed;
  std::string m_relationships;
  std::map<std::string, std::string> m_parts;
  std::uint32_t m_wbFlags = 0;
  std::string m_workbookPart = "xl/workbook.bin";
  std::string m_folder = "xl/";
  std::string m_contentTypes =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
      "content-types\"><Default Extension=\"bin\" ContentType=\"" +
      kBinaryWorkbookType + "\"/></Types>";
  std::string (*m_rename)(const std::string&) = nullptr;
};

}  // namespace xlsb_test
