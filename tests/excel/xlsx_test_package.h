#pragma once

// Small .xlsx packages built in memory for the .xlsx reader's tests.

#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "excel/workbook_source.h"

namespace xlsx_test {

inline constexpr const char* kMainNs =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
inline constexpr const char* kRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct Entry {
  std::string name;
  std::string content;
  bool store = false;  // stored rather than deflated
};

// The bytes of a ZIP holding `entries` in order, written by libzip into memory.
inline std::string zipBytes(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  for (const Entry& entry : entries) {
    zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

inline excel::FileImage image(std::string bytes) {
  return excel::fileImage(std::move(bytes));
}

// A worksheet part around `sheetData` (the content of <sheetData>) and `after` (elements
// that follow it, such as <mergeCells>).
inline std::string worksheet(const std::string& sheetData, const std::string& after = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet ") +
         kMainNs + "><sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
}

// A workbook package: sheets in order, each with its own part, plus optional styles and
// shared strings. Parts can be replaced or added by name before bytes() builds it.
class Package {
 public:
  Package& sheet(const std::string& name, const std::string& xml,
                 const std::string& type = "worksheet", const std::string& state = "") {
    const std::string id = "rId" + std::to_string(m_sheets.size() + 1);
    const std::string folder = type == "chartsheet" ? "chartsheets" : "worksheets";
    const std::string part = folder + "/sheet" + std::to_string(m_sheets.size() + 1) + ".xml";
    m_sheets.push_back({name, id, state});
    m_relationships += "<Relationship Id=\"" + id + "\" Type=\"" + kRelationshipType + type +
                       "\" Target=\"" + part + "\"/>";
    m_parts["xl/" + part] = xml;
    return *this;
  }
  Package& styles(const std::string& xml) {
    m_relationships += std::string("<Relationship Id=\"rIdS\" Type=\"") + kRelationshipType +
                       "styles\" Target=\"styles.xml\"/>";
    m_parts["xl/styles.xml"] = xml;
    return *this;
  }
  Package& sharedStrings(const std::string& xml) {
    m_relationships += std::string("<Relationship Id=\"rIdT\" Type=\"") + kRelationshipType +
                       "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    m_parts["xl/sharedStrings.xml"] = xml;
    return *this;
  }
  Package& workbookPr(const std::string& attributes) {
    m_workbookPr = attributes;
    return *this;
  }
  Package& part(const std::string& name, const std::string& content) {
    m_parts[name] = content;
    return *this;
  }
  // Every part stored rather than deflated.
  Package& stored() {
    m_stored = true;
    return *this;
  }
  Package& without(const std::string& name) {
    m_removed.push_back(name);
    return *this;
  }

  std::string workbookXml() const {
    std::string xml = std::string("<?xml version=\"1.0\"?><workbook ") + kMainNs + ">";
    if (!m_workbookPr.empty()) xml += "<workbookPr " + m_workbookPr + "/>";
    xml += "<sheets>";
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
      xml += "<sheet name=\"" + m_sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) +
             "\" r:id=\"" + m_sheets[i].id + "\"";
      if (!m_sheets[i].state.empty()) xml += " state=\"" + m_sheets[i].state + "\"";
      xml += "/>";
    }
    return xml + "</sheets></workbook>";
  }

  std::string bytes() const {
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships "
                                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                            kRelationshipType +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", workbookXml()},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             m_relationships + "</Relationships>"},
    };
    for (const auto& [name, content] : m_parts) parts[name] = content;
    std::vector<Entry> entries;
    for (const auto& [name, content] : parts) {
      bool removed = false;
      for (const std::string& r : m_removed) removed = removed || r == name;
      if (!removed) entries.push_back({name, content, m_stored});
    }
    return zipBytes(entries);
  }

  excel::FileImage file() const { return image(bytes()); }

 private:
  struct Sheet {
    std::string name, id, state;
  };
  std::vector<Sheet> m_sheets;
  std::string m_relationships;
  std::string m_workbookPr;
  std::map<std::string, std::string> m_parts;
  std::vector<std::string> m_removed;
  bool m_stored = false;
};

}  // namespace xlsx_test
