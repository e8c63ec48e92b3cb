#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "excel/xlsx/zip_part_reader.h"

namespace excel::xlsx {

class ZipArchive;

// One relationship of a package part: where a workbook finds its sheets, styles and shared
// strings, and where the package finds its workbook.
struct Relationship {
  std::string id;
  // The last segment of the type URI ("officeDocument", "worksheet", "styles"), which is
  // the same in transitional and Strict packages.
  std::string type;
  // The part the target resolves to, without a leading '/'; empty for an external target
  // or one that leaves the package.
  std::string target;
};

// The relationships part of one source part, read whole (it is small). Immutable.
class Relationships {
 public:
  // Reads the relationships of `sourcePart` ("" for the package itself) under `limits`. A
  // source without a relationships part has none. Throws FormatError for a damaged one.
  static Relationships read(ZipArchive& archive, std::string_view sourcePart,
                            const PartLimits& limits);

  // The relationship with this id, or nullptr.
  const Relationship* byId(std::string_view id) const;
  // The first relationship of this type (a last type segment), or nullptr.
  const Relationship* firstOfType(std::string_view type) const;

 private:
  std::vector<Relationship> m_items;
};

// "_rels/.rels" for the package (""), "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string relationshipsPartName(std::string_view sourcePart);

// The part name a relationship target of `sourcePart` refers to: relative to the source's
// folder unless it starts with '/', with "." and ".." resolved and '\' read as '/'. Empty
// when the target climbs out of the package.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);

// `name` with its %HH escapes decoded (part names in relationships are URIs).
std::string percentDecoded(std::string_view name);

}  // namespace excel::xlsx
