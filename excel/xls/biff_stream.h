#pragma once

#include <string>
#include <string_view>

#include "excel/workbook_source.h"

namespace excel::xls {

// The workbook stream of an .xls file and what keeps its bytes alive: a view into the file
// image, or into `storage` when the stream had to be assembled from scattered sectors or
// was decrypted. Held by the workbook that reads it, behind a pointer, so that the view stays
// valid while the workbook lives.
struct BiffStream {
  FileImage file;
  std::string storage;
  std::string_view bytes;

  // Puts `decrypted` in place of the stream's bytes.
  void replace(std::string decrypted) {
    storage = std::move(decrypted);
    bytes = storage;
  }
};

}  // namespace excel::xls
