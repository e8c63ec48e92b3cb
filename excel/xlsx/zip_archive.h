#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "excel/workbook_source.h"
#include "excel/xlsx/zip_part_reader.h"

struct zip;

namespace excel::xlsx {

// The ZIP container of a package, opened in place over the file's bytes with libzip. It
// keeps the file image alive. Not thread-safe: one thread at a time, and at most one part
// reader open at any moment.
class ZipArchive {
 public:
  // Opens the ZIP held in `file`. Throws FormatError when it is not a ZIP or its directory
  // is damaged.
  explicit ZipArchive(FileImage file);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The entry index of part `name` (without a leading '/'). Part names compare without
  // regard to ASCII case, as the package format wants, and an entry written with '\' for
  // '/' (or with a leading '/') is found under the name with '/', as Excel finds it. When
  // several entries fold to one name, the first wins.
  std::optional<std::uint64_t> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

  // Opens part `name` for streaming under `limits`. Throws FormatError when it is missing
  // or cannot be read. The reader must be destroyed before this archive.
  std::unique_ptr<ZipPartReader> openPart(std::string_view name, const PartLimits& limits);

 private:
  FileImage m_file;
  struct zip* m_zip = nullptr;
  // Every entry by its folded name (see foldedPartName), built once when the archive opens.
  std::unordered_map<std::string, std::uint64_t> m_folded;
};

// `name` as part names compare: ASCII lower case, '\' read as '/', no leading '/'.
std::string foldedPartName(std::string_view name);

}  // namespace excel::xlsx
