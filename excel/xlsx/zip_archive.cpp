#include "excel/xlsx/zip_archive.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "excel/xlsx/format_error.h"

namespace excel::xlsx {
namespace {

std::string libzipReason(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
      return "the file is not a ZIP package";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_CRC:
      return std::string("the ZIP package is damaged (") + zip_error_strerror(error) + ")";
    case ZIP_ER_COMPNOTSUPP:
      return "the ZIP package uses a compression method that is not supported";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return "the ZIP package is encrypted";
    case ZIP_ER_MEMORY:
      return "out of memory reading the ZIP package";
    default:
      return std::string("the ZIP package cannot be read (") + zip_error_strerror(error) + ")";
  }
}

}  // namespace

ZipArchive::ZipArchive(FileImage file) : m_file(std::move(file)) {
  if (!m_file || m_file->empty()) throw FormatError("the file is empty");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  if (m_file->held()) {
    source = zip_source_buffer_create(m_file->bytes().data(), m_file->bytes().size(), 0, &error);
  } else if (const int fd = ::dup(m_file->descriptor()); fd >= 0) {
    // A stream of its own over the file, read where libzip asks.
    if (FILE* stream = ::fdopen(fd, "rb")) {
      source = zip_source_filep_create(stream, 0, -1, &error);
      if (source == nullptr) std::fclose(stream);
    } else {
      ::close(fd);
      zip_error_set(&error, ZIP_ER_OPEN, errno);
    }
  } else {
    zip_error_set(&error, ZIP_ER_OPEN, errno);
  }
  if (source == nullptr) {
    const std::string reason = libzipReason(&error);
    zip_error_fini(&error);
    throw FormatError(reason);
  }
  m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (m_zip == nullptr) {
    zip_source_free(source);
    const std::string reason = libzipReason(&error);
    zip_error_fini(&error);
    throw FormatError(reason);
  }
  zip_error_fini(&error);
  // The directory was read whole by libzip, so its entry count is bounded by the file.
  const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* entryName = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
    if (entryName == nullptr) continue;
    m_folded.emplace(foldedPartName(entryName), static_cast<std::uint64_t>(i));
  }
}

ZipArchive::~ZipArchive() {
  if (m_zip != nullptr) zip_discard(m_zip);
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  // libzip looks names up as C strings: a name with a NUL in it names no part.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(m_zip, key.c_str(), 0);
  if (index >= 0) return static_cast<std::uint64_t>(index);
  const auto folded = m_folded.find(foldedPartName(name));
  if (folded == m_folded.end()) return std::nullopt;
  return folded->second;
}

std::string foldedPartName(std::string_view name) {
  while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
  std::string folded(name);
  for (char& c : folded) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

std::unique_ptr<ZipPartReader> ZipArchive::openPart(std::string_view name,
                                                    const PartLimits& limits) {
  const auto index = find(name);
  if (!index) throw FormatError("part " + std::string(name) + " is missing");
  zip_stat_t stat;
  zip_stat_init(&stat);
  std::uint64_t compressed = m_file->size();
  std::uint64_t stated = 0;
  if (zip_stat_index(m_zip, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
    stated = stat.size;
  }
  if (zip_stat_index(m_zip, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
    // The directory's figure only ever lowers the bound, and the file's size caps it.
    compressed = std::min<std::uint64_t>(compressed, stat.comp_size);
  }
  zip_file_t* file = zip_fopen_index(m_zip, *index, 0);
  if (file == nullptr) {
    throw FormatError("part " + std::string(name) +
                      " cannot be read: " + libzipReason(zip_get_error(m_zip)));
  }
  return std::make_unique<ZipPartReader>(file, std::string(name),
                                         std::max<std::uint64_t>(compressed, 1), stated, limits);
}

}  // namespace excel::xlsx
