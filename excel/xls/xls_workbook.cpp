#include "excel/xls/xls_workbook.h"

#include <unordered_map>

#include "excel/automation_error.h"
#include "excel/xls/compound_file.h"
#include "excel/xls/continued_record.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"
#include "excel/xls/xls_sheet_reader.h"

namespace excel::xls {
namespace {

constexpr std::string_view kNotAWorkbook = "the file is not an Excel workbook";
constexpr std::string_view kOldFormat =
    "the workbook is in the Excel 5.0/95 format or older, which is not supported";
constexpr std::string_view kDamagedPrefix = "the file is damaged: ";

constexpr std::uint16_t kDialogFlag = 0x0010;  // in WSBOOL
constexpr int kWsBoolSearchLimit = 256;

// BOUNDSHEET's sheet types.
constexpr std::uint8_t kWorksheetType = 0;  // or dialog sheet
constexpr std::uint8_t kMacroType = 1;
constexpr std::uint8_t kChartType = 2;
constexpr std::uint8_t kVbaModuleType = 6;

}  // namespace

// Stand-alone BIFF2-BIFF4 files are bare record streams beginning with their own BOF.
bool isOldBareWorkbook(std::string_view image) {
  if (image.size() < 8) return false;
  const std::uint16_t type = readU16(image, 0);
  const std::uint16_t length = readU16(image, 2);
  return (type == record::kBofBiff2 || type == record::kBofBiff3 || type == record::kBofBiff4) &&
         length >= 4 && length <= 16;
}

namespace {

// Sheet-level records that come after WSBOOL; meeting one ends the search for it.
bool endsSheetHeader(std::uint16_t type) {
  switch (type) {
    case record::kEof:
    case record::kBof:
    case record::kDimensions:
    case record::kRow:
    case record::kNumber:
    case record::kRk:
    case record::kMulRk:
    case record::kLabelSst:
    case record::kLabel:
    case record::kFormula:
    case record::kBlank:
    case record::kMulBlank:
    case record::kBoolErr:
      return true;
    default:
      return false;
  }
}

}  // namespace

XlsWorkbook::XlsWorkbook(FileImage file) : m_file(std::move(file)) {
  if (m_file == nullptr) throw AutomationError::openFailed(kNotAWorkbook);
  try {
    openContainer();
    readGlobals();
  } catch (const FormatError& error) {
    throw AutomationError::openFailed(std::string(kDamagedPrefix) + error.what());
  }
}

void XlsWorkbook::openContainer() {
  const std::string_view image(*m_file);
  if (!CompoundFile::hasSignature(image)) {
    throw AutomationError::openFailed(isOldBareWorkbook(image) ? kOldFormat : kNotAWorkbook);
  }
  const CompoundFile container(image);
  if (container.hasStream("EncryptionInfo") && container.hasStream("EncryptedPackage")) {
    throw AutomationError::passwordProtected();
  }
  if (!container.hasStream("Workbook")) {
    throw AutomationError::openFailed(container.hasStream("Book") ? kOldFormat : kNotAWorkbook);
  }
  m_stream = container.stream("Workbook", m_storage);
}

void XlsWorkbook::readGlobals() {
  BiffRecordReader reader(m_stream, 0);
  BiffRecord record;
  if (!reader.next(record)) throw FormatError("the workbook stream is empty");
  if (record.type == record::kBofBiff2 || record.type == record::kBofBiff3 ||
      record.type == record::kBofBiff4) {
    throw AutomationError::openFailed(kOldFormat);
  }
  if (record.type != record::kBof || record.data.size() < 4) {
    throw FormatError("the workbook stream does not begin with a BOF record");
  }
  if (readU16(record.data, 0) < kBiff8Version) throw AutomationError::openFailed(kOldFormat);
  if (readU16(record.data, 2) != substream::kGlobals) {
    throw FormatError("the workbook stream does not begin with the workbook globals");
  }

  while (true) {
    if (!reader.next(record) || record.type == record::kBof) {
      throw FormatError("the workbook globals end without an EOF record");
    }
    if (record.type == record::kEof) break;
    // Everything after FILEPASS is encrypted, so nothing more can be read.
    if (record.type == record::kFilePass) throw AutomationError::passwordProtected();
    try {
      readGlobalRecord(record, reader);
    } catch (const FormatError& error) {
      throw FormatError(std::string(error.what()) + " in the " + recordName(record.type) +
                        " record at byte " + std::to_string(record.offset) +
                        " of the workbook stream");
    }
  }

  // Many sheets may name the same offset; each is looked at once.
  std::unordered_map<std::uint32_t, bool> dialogs;
  for (std::size_t i = 0; i < m_info.sheets.size(); ++i) {
    if (m_info.sheets[i].kind != SheetKind::Worksheet) continue;
    const auto [it, added] = dialogs.try_emplace(m_sheetOffsets[i], false);
    if (added) it->second = isDialogSheet(m_sheetOffsets[i]);
    if (it->second) m_info.sheets[i].kind = SheetKind::Dialog;
  }
}

void XlsWorkbook::readGlobalRecord(const BiffRecord& record, BiffRecordReader& reader) {
  const std::string_view data = record.data;
  const auto need = [&](std::size_t size) {
    if (data.size() < size) {
      throw FormatError("a body of " + std::to_string(data.size()) + " bytes is too short");
    }
  };
  switch (record.type) {
    case record::kDateMode:
      need(2);
      m_info.date1904 = readU16(data, 0) != 0;
      break;
    case record::kFormat: {
      need(2);
      const std::string_view body = data.substr(2);
      ContinuedRecord code({&body, 1});
      m_info.formatCodes[readU16(data, 0)] = code.readUnicodeString();
      break;
    }
    case record::kXf:
      need(4);
      m_info.styleFormats.push_back(readU16(data, 2));
      break;
    case record::kBoundSheet: {
      need(6);
      const std::string_view body = data.substr(6);
      ContinuedRecord nameBytes({&body, 1});
      SheetInfo sheet;
      sheet.name = nameBytes.readShortUnicodeString();
      switch (readU8(data, 5)) {
        case kWorksheetType:
          sheet.kind = SheetKind::Worksheet;
          break;
        case kMacroType:
          sheet.kind = SheetKind::Macro;
          break;
        case kChartType:
          sheet.kind = SheetKind::Chart;
          break;
        case kVbaModuleType:
          return;
        default:
          throw FormatError("sheet '" + sheet.name + "' has unknown type " +
                            std::to_string(readU8(data, 5)));
      }
      // 3 is undefined; such a sheet is kept out of sight like a hidden one.
      const std::uint8_t state = readU8(data, 4) & 0x03;
      sheet.visibility = state == 0   ? SheetVisibility::Visible
                         : state == 2 ? SheetVisibility::VeryHidden
                                      : SheetVisibility::Hidden;
      m_info.sheets.push_back(std::move(sheet));
      m_sheetOffsets.push_back(readU32(data, 0));
      break;
    }
    case record::kSst: {
      // Only the first table counts: cells index it, and a second one would shift them.
      if (m_sharedStringsRead) break;
      m_sharedStringsRead = true;
      std::vector<std::string_view> fragments{data};
      reader.takeContinues(fragments);
      ContinuedRecord table(fragments);
      table.readU32();  // total number of uses: not needed
      const std::uint32_t unique = table.readU32();
      // The declared count only limits the loop; the pool grows with what is really there.
      for (std::uint32_t i = 0; i < unique && !table.atEnd(); ++i) {
        try {
          m_sharedStrings.add(table.readRichExtendedString());
        } catch (const FormatError& error) {
          throw FormatError(std::string(error.what()) + " (shared string " + std::to_string(i) +
                            ")");
        }
      }
      break;
    }
    default:
      break;
  }
}

// A dialog sheet is stored as a worksheet whose WSBOOL record has the dialog flag; WSBOOL
// sits among the first records of the sheet, so the search gives up after a few hundred.
// Damage found here is left for loadSheet to report, where it names the sheet.
bool XlsWorkbook::isDialogSheet(std::size_t offset) const {
  try {
    BiffRecordReader reader(m_stream, offset);
    BiffRecord record;
    if (!reader.next(record) || record.type != record::kBof) return false;
    for (int i = 0; i < kWsBoolSearchLimit && reader.next(record) && !endsSheetHeader(record.type);
         ++i) {
      if (record.type == record::kWsBool && record.data.size() >= 2) {
        return (readU16(record.data, 0) & kDialogFlag) != 0;
      }
    }
  } catch (const FormatError&) {
  }
  return false;
}

std::unique_ptr<SheetCells> XlsWorkbook::loadSheet(std::size_t index) {
  if (index >= m_info.sheets.size()) {
    throw AutomationError(kBadIndex,
                          "sheet index " + std::to_string(index) + " is past the last sheet");
  }
  XlsSheetReader reader(m_stream, m_sharedStrings, m_info.styleFormats.size(),
                        m_info.sheets[index].name);
  return reader.read(m_sheetOffsets[index]);
}

}  // namespace excel::xls

namespace excel {

std::unique_ptr<WorkbookSource> openXls(FileImage file, const std::vector<std::string>&) {
  return std::make_unique<xls::XlsWorkbook>(std::move(file));
}

bool isBareBiffWorkbook(std::string_view image) { return xls::isOldBareWorkbook(image); }

}  // namespace excel
