#include "excel/xlsx/relationships.h"

#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/zip_archive.h"

namespace excel::xlsx {
namespace {

class RelationshipsHandler : public XmlHandler {
 public:
  RelationshipsHandler(std::string_view sourcePart, ZipArchive& archive,
                       std::vector<Relationship>& items)
      : m_sourcePart(sourcePart), m_archive(archive), m_items(items) {}

  void restart() override { m_items.clear(); }

  void startElement(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = findAttribute(attributes, "Id");
    const char* type = findAttribute(attributes, "Type");
    const char* target = findAttribute(attributes, "Target");
    // A relationship without these cannot be followed; whatever needed it reports it.
    if (id == nullptr || type == nullptr || target == nullptr) return;
    Relationship item;
    item.id = id;
    const std::string_view typeUri(type);
    item.type = std::string(typeUri.substr(typeUri.rfind('/') + 1));
    const char* mode = findAttribute(attributes, "TargetMode");
    if (mode == nullptr || std::string_view(mode) != "External") {
      item.target = resolveTarget(m_sourcePart, target);
      if (!item.target.empty() && !m_archive.contains(item.target)) {
        std::string decoded = percentDecoded(item.target);
        if (m_archive.contains(decoded)) item.target = std::move(decoded);
      }
    }
    m_items.push_back(std::move(item));
  }
  void endElement(std::string_view) override {}
  void characters(std::string_view) override {}

 private:
  std::string_view m_sourcePart;
  ZipArchive& m_archive;
  std::vector<Relationship>& m_items;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Relationships Relationships::read(ZipArchive& archive, std::string_view sourcePart,
                                  const PartLimits& limits) {
  Relationships result;
  const std::string partName = relationshipsPartName(sourcePart);
  if (!archive.contains(partName)) return result;
  RelationshipsHandler handler(sourcePart, archive, result.m_items);
  parseXml([&] { return archive.openPart(partName, limits); }, handler, partName);
  return result;
}

const Relationship* Relationships::byId(std::string_view id) const {
  for (const Relationship& item : m_items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

const Relationship* Relationships::firstOfType(std::string_view type) const {
  for (const Relationship& item : m_items) {
    if (item.type == type) return &item;
  }
  return nullptr;
}

std::string relationshipsPartName(std::string_view sourcePart) {
  const std::size_t slash = sourcePart.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash + 1);
  const std::string_view file =
      slash == std::string_view::npos ? sourcePart : sourcePart.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
  std::string path;
  if (target.empty() || (target.front() != '/' && target.front() != '\\')) {
    const std::size_t slash = sourcePart.rfind('/');
    if (slash != std::string_view::npos) path = std::string(sourcePart.substr(0, slash + 1));
  }
  path += target;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string_view> segments;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string resolved;
  for (const std::string_view segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

std::string percentDecoded(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && hexDigit(name[i + 1]) >= 0 &&
        hexDigit(name[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(name[i + 1]) * 16 + hexDigit(name[i + 2]));
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace excel::xlsx
