#include "excel/xls/old_biff_sheet_reader.h"

#include <cmath>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"
#include "excel/xls/old_biff_workbook.h"

namespace excel::xls {
namespace {

constexpr std::uint32_t kLastColumn = 256;  // IV
constexpr std::uint8_t kBiff2FormatMask = 0x3F;

constexpr std::uint16_t kNonNumberResult = 0xFFFF;
constexpr std::uint8_t kTextResult = 0;
constexpr std::uint8_t kBooleanResult = 1;
constexpr std::uint8_t kErrorResult = 2;
constexpr std::uint8_t kEmptyTextResult = 3;

std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

bool isBof(std::uint16_t type) { return type == record::kBof || isOldBof(type); }

}  // namespace

OldBiffSheetReader::OldBiffSheetReader(std::string_view stream, BiffVersion version,
                                       const CodePage& codePage, std::uint32_t styleBase,
                                       std::uint32_t styleCount, std::string_view sheetName)
    : m_stream(stream),
      m_biff2(version == BiffVersion::Biff2),
      m_biff5(version == BiffVersion::Biff5),
      m_header(m_biff2 ? 7 : 6),
      m_codePage(codePage),
      m_styleBase(styleBase),
      m_styleCount(styleCount),
      m_sheetName(sheetName),
      m_reader(stream, 0) {}

std::unique_ptr<SheetCells> OldBiffSheetReader::read(std::size_t offset) {
  auto cells = std::make_unique<SheetCells>();
  m_cells = cells.get();
  try {
    readRecords(offset);
  } catch (const FormatError& error) {
    fail(error.what());
  }
  cells->finish();
  return cells;
}

std::string OldBiffSheetReader::name(std::uint16_t type) const {
  if (m_biff2) {
    switch (type) {
      case old_record::kInteger2:
        return "INTEGER";
      case old_record::kNumber2:
        return "NUMBER";
      case old_record::kLabel2:
        return "LABEL";
      case old_record::kBoolErr2:
        return "BOOLERR";
      case old_record::kString2:
        return "STRING";
      default:
        break;
    }
  }
  if (type == old_record::kFormula3 || type == old_record::kFormula4) return "FORMULA";
  return recordName(type);
}

std::string OldBiffSheetReader::where() const {
  std::string text = " in sheet '" + m_sheetName + "'";
  if (m_cellKnown) {
    text += ", cell " + cellAddress(m_row, m_column);
  } else if (m_inRecord) {
    text += " at byte " + std::to_string(m_record.offset) + " of the workbook stream";
  }
  return text;
}

void OldBiffSheetReader::fail(const std::string& what) const {
  throw AutomationError::damaged(what + where());
}

void OldBiffSheetReader::readRecords(std::size_t offset) {
  if (offset >= m_stream.size()) {
    fail("the sheet starts at byte " + std::to_string(offset) +
         ", past the end of the workbook stream (" + std::to_string(m_stream.size()) + " bytes)");
  }
  m_reader = BiffRecordReader(m_stream, offset);
  m_reader.next(m_record);
  m_inRecord = true;
  if (!isBof(m_record.type) || m_record.data.size() < 4) {
    fail("the sheet does not begin with a BOF record");
  }
  const std::uint16_t type = readU16(m_record.data, 2);
  if (type == substream::kChart) return;
  if (type != substream::kWorksheet && type != substream::kMacroSheet) {
    fail("the sheet's BOF record gives substream type " + std::to_string(type) +
         ", not a worksheet");
  }
  while (true) {
    m_inRecord = false;
    m_cellKnown = false;
    if (!m_reader.next(m_record)) fail("the substream ends without an EOF record");
    m_inRecord = true;
    if (m_record.type == record::kEof) break;
    readRecord(m_record);
  }
  m_cellKnown = false;
  checkNoPendingFormula();
  m_inRecord = false;
}

void OldBiffSheetReader::readRecord(const BiffRecord& record) {
  const std::string_view data = record.data;
  const std::size_t h = m_header;
  if (isBof(record.type)) {
    skipEmbeddedSubstream();
    return;
  }
  if (m_biff2) {
    switch (record.type) {
      case old_record::kNumber2:
        needBytes(record, h + 8);
        startCell(record);
        m_cells->addStoredNumber(m_row, m_column, readF64(data, h), m_style);
        return;
      case old_record::kInteger2:
        needBytes(record, h + 2);
        startCell(record);
        m_cells->addNumber(m_row, m_column, readU16(data, h), m_style);
        return;
      case old_record::kLabel2:
        readLabel(record, false);
        return;
      case old_record::kBoolErr2:
        break;  // the shared BOOLERR code below, with BIFF2's header
      case old_record::kFormula2:
        readFormula(record);
        return;
      case old_record::kString2:
        readFormulaText(record);
        return;
      case old_record::kBlank2:
        needBytes(record, h);
        startCell(record);
        return;
      default:
        return;
    }
  }
  switch (record.type) {
    case record::kNumber:
      needBytes(record, h + 8);
      startCell(record);
      m_cells->addStoredNumber(m_row, m_column, readF64(data, h), m_style);
      break;
    case record::kRk:
      needBytes(record, h + 4);
      startCell(record);
      m_cells->addStoredNumber(m_row, m_column, decodeRk(readU32(data, h)), m_style);
      break;
    case record::kMulRk:
      readMulRk(record);
      break;
    case record::kLabel:
      readLabel(record, false);
      break;
    case record::kRString:
      readLabel(record, true);
      break;
    case old_record::kBoolErr2:
      if (!m_biff2) break;
      [[fallthrough]];
    case record::kBoolErr:
      needBytes(record, h + 2);
      startCell(record);
      if (readU8(data, h + 1) != 0) {
        m_cells->addError(m_row, m_column, checkError(readU8(data, h)), m_style);
      } else {
        m_cells->addBoolean(m_row, m_column, readU8(data, h) != 0, m_style);
      }
      break;
    case record::kFormula:
    case old_record::kFormula3:
    case old_record::kFormula4:
      readFormula(record);
      break;
    case record::kString:
      readFormulaText(record);
      break;
    case record::kBlank:
      needBytes(record, h);
      startCell(record);
      break;
    case record::kMulBlank:
      checkNoPendingFormula();
      break;
    default:
      break;
  }
}

void OldBiffSheetReader::skipEmbeddedSubstream() {
  std::size_t depth = 1;
  BiffRecord record;
  while (depth > 0) {
    if (!m_reader.next(record)) fail("an embedded substream has no EOF record");
    if (isBof(record.type)) ++depth;
    if (record.type == record::kEof) --depth;
  }
}

void OldBiffSheetReader::needBytes(const BiffRecord& record, std::size_t size) {
  if (record.data.size() < size) {
    fail("the " + name(record.type) + " record of " + std::to_string(record.data.size()) +
         " bytes is too short (it needs " + std::to_string(size) + ")");
  }
}

void OldBiffSheetReader::startCell(const BiffRecord& record) {
  checkNoPendingFormula();
  m_row = std::uint32_t{readU16(record.data, 0)} + 1;
  m_column = std::uint32_t{readU16(record.data, 2)} + 1;
  m_cellKnown = true;
  checkColumn(m_column);
  // BIFF2's attributes hold the format index in their second byte; later versions an XF index.
  m_style =
      checkStyle(m_biff2 ? readU8(record.data, 5) & kBiff2FormatMask : readU16(record.data, 4));
}

void OldBiffSheetReader::checkColumn(std::uint32_t column) {
  if (column > kLastColumn) {
    fail("column " + columnLetters(column) + " is past the last column (" +
         columnLetters(kLastColumn) + ")");
  }
}

std::uint32_t OldBiffSheetReader::checkStyle(std::uint32_t index) {
  if (index >= m_styleCount) {
    // BIFF5's cell formats belong to the workbook, BIFF2-4's to each sheet.
    fail("cell format index " + std::to_string(index) + " out of range (the " +
         (m_biff5 ? "workbook" : "sheet") + " has " + std::to_string(m_styleCount) + ")");
  }
  return m_styleBase + index;
}

std::uint8_t OldBiffSheetReader::checkError(std::uint8_t code) {
  if (!errorText(code)) fail("unknown error code " + hexByte(code));
  return code;
}

void OldBiffSheetReader::checkNoPendingFormula() {
  if (!m_formulaPending) return;
  m_cellKnown = true;
  m_row = m_pendingRow;
  m_column = m_pendingColumn;
  fail("the formula's text result is missing (no STRING record follows it)");
}

// The cached result sits right after the cell header, in the same encoding in every version.
void OldBiffSheetReader::readFormula(const BiffRecord& record) {
  const std::size_t h = m_header;
  needBytes(record, h + 8);
  startCell(record);
  const std::string_view data = record.data;
  if (readU16(data, h + 6) != kNonNumberResult) {
    m_cells->addStoredNumber(m_row, m_column, readF64(data, h), m_style);
    return;
  }
  switch (readU8(data, h)) {
    case kTextResult:
      m_formulaPending = true;
      m_pendingRow = m_row;
      m_pendingColumn = m_column;
      m_pendingStyle = m_style;
      break;
    case kBooleanResult:
      m_cells->addBoolean(m_row, m_column, readU8(data, h + 2) != 0, m_style);
      break;
    case kErrorResult:
      m_cells->addError(m_row, m_column, checkError(readU8(data, h + 2)), m_style);
      break;
    case kEmptyTextResult:
      m_cells->addString(m_row, m_column, {}, m_style);
      break;
    default:
      fail("the formula's cached result has unknown type " + std::to_string(readU8(data, h)));
  }
}

void OldBiffSheetReader::readFormulaText(const BiffRecord& record) {
  if (!m_formulaPending) return;
  m_formulaPending = false;
  m_row = m_pendingRow;
  m_column = m_pendingColumn;
  m_cellKnown = true;
  const std::size_t countSize = m_biff2 ? 1 : 2;
  needBytes(record, countSize);
  const std::size_t count = m_biff2 ? readU8(record.data, 0) : readU16(record.data, 0);
  const std::string text = readText(record.data.substr(countSize), count, false);
  m_cells->addString(m_row, m_column, text, m_pendingStyle);
}

void OldBiffSheetReader::readLabel(const BiffRecord& record, bool rich) {
  const std::size_t countSize = m_biff2 ? 1 : 2;
  needBytes(record, m_header + countSize);
  startCell(record);
  const std::size_t count =
      m_biff2 ? readU8(record.data, m_header) : readU16(record.data, m_header);
  const std::string text = readText(record.data.substr(m_header + countSize), count, rich);
  m_cells->addString(m_row, m_column, text, m_style);
}

// RSTRING's text is followed by a count of formatting runs (1 byte) and 2 bytes per run.
std::string OldBiffSheetReader::readText(std::string_view rest, std::size_t count, bool rich) {
  const auto fits = [&](std::size_t n) {
    if (!rich) return n == rest.size();
    return n < rest.size() && rest.size() - n - 1 == 2 * std::size_t{readU8(rest, n)};
  };
  const auto length = m_codePage.textLength(rest, count, fits);
  if (!length) {
    fail("a text of " + std::to_string(count) + " characters runs past the end of its " +
         name(m_record.type) + " record");
  }
  return m_codePage.decode(rest.substr(0, *length));
}

void OldBiffSheetReader::readMulRk(const BiffRecord& record) {
  const std::string_view data = record.data;
  constexpr std::size_t kEntry = 6;
  if (data.size() < 4 + kEntry + 2 || (data.size() - 6) % kEntry != 0) {
    fail("the MULRK record of " + std::to_string(data.size()) + " bytes is malformed");
  }
  checkNoPendingFormula();
  const std::size_t count = (data.size() - 6) / kEntry;
  m_row = std::uint32_t{readU16(data, 0)} + 1;
  const std::uint32_t firstColumn = std::uint32_t{readU16(data, 2)} + 1;
  const std::uint32_t lastColumn = std::uint32_t{readU16(data, data.size() - 2)} + 1;
  if (lastColumn != firstColumn + count - 1) {
    fail("the MULRK record's columns " + columnLetters(firstColumn) + " to " +
         columnLetters(lastColumn) + " do not match its " + std::to_string(count) + " values");
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 4 + i * kEntry;
    m_column = firstColumn + static_cast<std::uint32_t>(i);
    m_cellKnown = true;
    checkColumn(m_column);
    const std::uint32_t style = checkStyle(readU16(data, at));
    m_cells->addStoredNumber(m_row, m_column, decodeRk(readU32(data, at + 2)), style);
  }
}

}  // namespace excel::xls
