#include <memory>

#include "excel/automation_error.h"
#include "excel/workbook_source.h"
#include "excel/xls/biff_records.h"
#include "excel/xls/biff_stream.h"
#include "excel/xls/compound_file.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"
#include "excel/xls/old_biff_workbook.h"
#include "excel/xls/xls_workbook.h"

namespace excel::xls {
namespace {

constexpr std::string_view kNotAWorkbook = "the file is not an Excel workbook";
constexpr std::string_view kDamagedPrefix = "the file is damaged: ";

// A BIFF5/7 stream begins with the same BOF record as BIFF8, with a version below BIFF8's;
// a compound file may also hold a BIFF2-4 stream. Anything else is left to the BIFF8
// reader, which says what is wrong with it.
bool isOldStream(std::string_view stream) {
  if (stream.size() < 8) return false;
  const std::uint16_t type = readU16(stream, 0);
  if (isOldBof(type)) return true;
  return type == record::kBof && readU16(stream, 2) >= 4 && readU16(stream, 4) < kBiff8Version;
}

std::unique_ptr<WorkbookSource> open(FileImage file, const std::vector<std::string>& passwords,
                                     std::string_view singleSheetName) {
  auto stream = std::make_unique<BiffStream>();
  stream->file = file;
  // Only a ZIP package is left in its file; a BIFF workbook is always read whole.
  if (!file->held()) throw AutomationError::openFailed(kNotAWorkbook);
  const std::string_view image = file->bytes();
  if (!CompoundFile::hasSignature(image)) {
    if (!isBareBiffWorkbook(image)) throw AutomationError::openFailed(kNotAWorkbook);
    stream->bytes = image;
    return std::make_unique<OldBiffWorkbook>(std::move(stream), passwords, singleSheetName);
  }
  const CompoundFile container(image);
  if (container.hasStream("EncryptionInfo") && container.hasStream("EncryptedPackage")) {
    throw AutomationError::passwordProtected();
  }
  // Excel 97 writes "Workbook", Excel 5.0/95 "Book"; a file saved for both holds both, and
  // its "Workbook" is the newer.
  const std::string_view name = container.hasStream("Workbook") ? "Workbook"
                                : container.hasStream("Book")   ? "Book"
                                                                : "";
  if (name.empty()) throw AutomationError::openFailed(kNotAWorkbook);
  stream->bytes = container.stream(name, stream->storage);
  if (isOldStream(stream->bytes)) {
    return std::make_unique<OldBiffWorkbook>(std::move(stream), passwords, singleSheetName);
  }
  return std::make_unique<XlsWorkbook>(std::move(stream), passwords);
}

}  // namespace
}  // namespace excel::xls

namespace excel {

std::unique_ptr<WorkbookSource> openXls(FileImage file, const std::vector<std::string>& passwords,
                                        std::string_view singleSheetName) {
  if (file == nullptr) throw AutomationError::openFailed(xls::kNotAWorkbook);
  try {
    return xls::open(std::move(file), passwords,
                     singleSheetName.empty() ? xls::kSingleSheetName : singleSheetName);
  } catch (const xls::FormatError& error) {
    throw AutomationError::openFailed(std::string(xls::kDamagedPrefix) + error.what());
  }
}

// Stand-alone BIFF2-BIFF4 files are bare record streams beginning with their own BOF.
bool isBareBiffWorkbook(std::string_view image) {
  if (image.size() < 8) return false;
  const std::uint16_t type = xls::readU16(image, 0);
  const std::uint16_t length = xls::readU16(image, 2);
  return xls::isOldBof(type) && length >= 4 && length <= 16;
}

}  // namespace excel
