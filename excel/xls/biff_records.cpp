#include "excel/xls/biff_records.h"

#include <bit>
#include <cstdio>

#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"

namespace excel::xls {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::uint16_t kDialogFlag = 0x0010;  // in WSBOOL
constexpr int kWsBoolSearchLimit = 256;

// BOUNDSHEET's sheet types.
constexpr std::uint8_t kWorksheetType = 0;  // or dialog sheet
constexpr std::uint8_t kMacroType = 1;
constexpr std::uint8_t kChartType = 2;
constexpr std::uint8_t kVbaModuleType = 6;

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

BiffRecordReader::BiffRecordReader(std::string_view stream, std::size_t offset)
    : m_stream(stream), m_offset(offset) {}

bool BiffRecordReader::next(BiffRecord& record) {
  if (m_offset >= m_stream.size()) return false;
  if (m_stream.size() - m_offset < kHeaderSize) {
    throw FormatError("the workbook stream ends inside a record header at byte " +
                      std::to_string(m_offset));
  }
  record.type = readU16(m_stream, m_offset);
  const std::size_t length = readU16(m_stream, m_offset + 2);
  record.offset = m_offset;
  if (m_stream.size() - m_offset - kHeaderSize < length) {
    throw FormatError("the " + recordName(record.type) + " record at byte " +
                      std::to_string(m_offset) + " claims " + std::to_string(length) +
                      " bytes, past the end of the workbook stream");
  }
  record.data = m_stream.substr(m_offset + kHeaderSize, length);
  m_offset += kHeaderSize + length;
  return true;
}

std::optional<std::uint16_t> BiffRecordReader::peekType() const {
  if (m_offset >= m_stream.size() || m_stream.size() - m_offset < kHeaderSize) return std::nullopt;
  return readU16(m_stream, m_offset);
}

void BiffRecordReader::takeContinues(std::vector<std::string_view>& fragments) {
  BiffRecord continuation;
  while (peekType() == record::kContinue && next(continuation)) {
    fragments.push_back(continuation.data);
  }
}

double decodeRk(std::uint32_t rk) {
  double value;
  if ((rk & 0x02) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  return (rk & 0x01) != 0 ? value / 100.0 : value;
}

// WSBOOL sits among the first records of the sheet, so the search gives up after a few
// hundred; that keeps opening linear in the size of the file.
bool isDialogSheet(std::string_view stream, std::size_t offset) {
  try {
    BiffRecordReader reader(stream, offset);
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

BoundSheetType readBoundSheetType(std::string_view data, SheetInfo& sheet) {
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
      return BoundSheetType::VbaModule;
    default:
      return BoundSheetType::Unknown;
  }
  // 3 is undefined; such a sheet is kept out of sight like a hidden one.
  const std::uint8_t state = readU8(data, 4) & 0x03;
  sheet.visibility = state == 0   ? SheetVisibility::Visible
                     : state == 2 ? SheetVisibility::VeryHidden
                                  : SheetVisibility::Hidden;
  return BoundSheetType::Sheet;
}

std::string recordName(std::uint16_t type) {
  switch (type) {
    case record::kFormula:
      return "FORMULA";
    case record::kEof:
      return "EOF";
    case record::kDateMode:
      return "DATEMODE";
    case record::kFilePass:
      return "FILEPASS";
    case record::kContinue:
      return "CONTINUE";
    case record::kWsBool:
      return "WSBOOL";
    case record::kBoundSheet:
      return "BOUNDSHEET";
    case record::kMulRk:
      return "MULRK";
    case record::kMulBlank:
      return "MULBLANK";
    case record::kRString:
      return "RSTRING";
    case record::kXf:
      return "XF";
    case record::kMergeCells:
      return "MERGECELLS";
    case record::kSst:
      return "SST";
    case record::kLabelSst:
      return "LABELSST";
    case record::kDimensions:
      return "DIMENSIONS";
    case record::kBlank:
      return "BLANK";
    case record::kNumber:
      return "NUMBER";
    case record::kLabel:
      return "LABEL";
    case record::kBoolErr:
      return "BOOLERR";
    case record::kString:
      return "STRING";
    case record::kRow:
      return "ROW";
    case record::kRk:
      return "RK";
    case record::kFormat:
      return "FORMAT";
    case record::kBof:
    case record::kBofBiff2:
    case record::kBofBiff3:
    case record::kBofBiff4:
      return "BOF";
    case record::kCodePage:
      return "CODEPAGE";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
      return text;
    }
  }
}

}  // namespace excel::xls
