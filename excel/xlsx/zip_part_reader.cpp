#include "excel/xlsx/zip_part_reader.h"

#include <zip.h>

#include "excel/xlsx/format_error.h"

namespace excel::xlsx {
namespace {

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes / kMiB) + " MiB"; }

}  // namespace

ZipPartReader::ZipPartReader(zip_file_t* file, std::string name, std::uint64_t compressedSize,
                             std::uint64_t statedSize, const PartLimits& limits)
    : m_file(file),
      m_name(std::move(name)),
      m_compressedSize(compressedSize),
      m_statedSize(statedSize),
      m_limits(limits) {}

ZipPartReader::~ZipPartReader() { zip_fclose(m_file); }

std::size_t ZipPartReader::read(char* out, std::size_t size) {
  if (size == 0) return 0;
  const zip_int64_t n = zip_fread(m_file, out, size);
  if (n < 0) {
    zip_error_t* error = zip_file_get_error(m_file);
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_CRC) throw FormatError("part " + m_name + " fails its CRC check");
    throw FormatError("part " + m_name + " cannot be inflated (" + zip_error_strerror(error) + ")");
  }
  m_inflated += static_cast<std::uint64_t>(n);
  if (m_inflated > m_limits.maxBytes) {
    throw FormatError("part " + m_name + " inflates to more than " + mebibytes(m_limits.maxBytes) +
                      " and is refused as a ZIP bomb");
  }
  if (m_inflated > m_limits.ratioFloor && m_inflated / m_compressedSize > m_limits.maxRatio) {
    throw FormatError("part " + m_name + " inflates more than " +
                      std::to_string(m_limits.maxRatio) +
                      " times its compressed size and is refused as a ZIP bomb");
  }
  return static_cast<std::size_t>(n);
}

}  // namespace excel::xlsx
