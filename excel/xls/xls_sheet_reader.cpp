#include "excel/xls/xls_sheet_reader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/xls/continued_record.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"

namespace excel::xls {
namespace {

constexpr std::uint32_t kLastColumn = 256;  // IV
constexpr std::size_t kCellHeader = 6;      // row, column, format index

// Marks of a FORMULA record's cached value that is not a number (bytes 6-7 are 0xFFFF).
constexpr std::uint16_t kNonNumberResult = 0xFFFF;
constexpr std::uint8_t kTextResult = 0;
constexpr std::uint8_t kBooleanResult = 1;
constexpr std::uint8_t kErrorResult = 2;
constexpr std::uint8_t kEmptyTextResult = 3;

std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

}  // namespace

XlsSheetReader::XlsSheetReader(std::string_view stream, const StringPool& sharedStrings,
                               std::size_t styleCount, std::string_view sheetName)
    : m_stream(stream),
      m_shared(sharedStrings),
      m_styleCount(styleCount),
      m_sheetName(sheetName),
      m_reader(stream, 0) {}

std::unique_ptr<SheetCells> XlsSheetReader::read(std::size_t offset) {
  auto cells = std::make_unique<SheetCells>(&m_shared);
  m_cells = cells.get();
  try {
    readRecords(offset);
  } catch (const FormatError& error) {
    fail(error.what());
  }
  cells->finish();
  return cells;
}

std::string XlsSheetReader::where() const {
  std::string text = " in sheet '" + m_sheetName + "'";
  if (m_cellKnown) {
    text += ", cell " + cellAddress(m_row, m_column);
  } else if (m_inRecord) {
    text += " at byte " + std::to_string(m_record.offset) + " of the workbook stream";
  }
  return text;
}

void XlsSheetReader::fail(const std::string& what) const {
  throw AutomationError::damaged(what + where());
}

void XlsSheetReader::readRecords(std::size_t offset) {
  if (offset >= m_stream.size()) {
    fail("the sheet starts at byte " + std::to_string(offset) +
         ", past the end of the workbook stream (" + std::to_string(m_stream.size()) + " bytes)");
  }
  m_reader = BiffRecordReader(m_stream, offset);
  m_reader.next(m_record);
  m_inRecord = true;
  if (m_record.type != record::kBof || m_record.data.size() < 4) {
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
  addMergedAreas();
}

void XlsSheetReader::readRecord(const BiffRecord& record) {
  const std::string_view data = record.data;
  switch (record.type) {
    case record::kBof:
      skipEmbeddedSubstream();
      break;
    case record::kNumber:
      needBytes(record, kCellHeader + 8);
      startCell(record);
      m_cells->addStoredNumber(m_row, m_column, readF64(data, 6), m_style);
      break;
    case record::kRk:
      needBytes(record, kCellHeader + 4);
      startCell(record);
      m_cells->addStoredNumber(m_row, m_column, decodeRk(readU32(data, 6)), m_style);
      break;
    case record::kMulRk:
      readMulRk(record);
      break;
    case record::kLabelSst: {
      needBytes(record, kCellHeader + 4);
      startCell(record);
      const std::uint32_t index = readU32(data, 6);
      if (index >= m_shared.size()) {
        fail("shared-string index " + std::to_string(index) + " out of range");
      }
      m_cells->addSharedString(m_row, m_column, index, m_style);
      break;
    }
    case record::kLabel:
    case record::kRString: {
      needBytes(record, kCellHeader);
      startCell(record);
      const std::string text = readContinuedString(record, kCellHeader);
      m_cells->addString(m_row, m_column, text, m_style);
      break;
    }
    case record::kBoolErr:
      needBytes(record, kCellHeader + 2);
      startCell(record);
      if (readU8(data, 7) != 0) {
        m_cells->addError(m_row, m_column, checkError(readU8(data, 6)), m_style);
      } else {
        m_cells->addBoolean(m_row, m_column, readU8(data, 6) != 0, m_style);
      }
      break;
    case record::kFormula:
      readFormula(record);
      break;
    case record::kString:
      readFormulaText(record);
      break;
    case record::kBlank:
      needBytes(record, kCellHeader);
      startCell(record);
      break;
    case record::kMulBlank:
      checkNoPendingFormula();
      break;
    case record::kMergeCells:
      readMergeCells(record);
      break;
    default:
      break;
  }
}

// A chart embedded in a worksheet is a whole substream of its own (with cell-like records
// for its data) between a BOF and an EOF; it is skipped, nested ones included.
void XlsSheetReader::skipEmbeddedSubstream() {
  std::size_t depth = 1;
  BiffRecord record;
  while (depth > 0) {
    if (!m_reader.next(record)) fail("an embedded substream has no EOF record");
    if (record.type == record::kBof) ++depth;
    if (record.type == record::kEof) --depth;
  }
}

void XlsSheetReader::needBytes(const BiffRecord& record, std::size_t size) {
  if (record.data.size() < size) {
    fail("the " + recordName(record.type) + " record of " + std::to_string(record.data.size()) +
         " bytes is too short (it needs " + std::to_string(size) + ")");
  }
}

void XlsSheetReader::startCell(const BiffRecord& record) {
  checkNoPendingFormula();
  m_row = std::uint32_t{readU16(record.data, 0)} + 1;
  m_column = std::uint32_t{readU16(record.data, 2)} + 1;
  m_cellKnown = true;
  checkColumn(m_column);
  m_style = checkStyle(readU16(record.data, 4));
}

void XlsSheetReader::checkColumn(std::uint32_t column) {
  if (column > kLastColumn) {
    fail("column " + columnLetters(column) + " is past the last column (" +
         columnLetters(kLastColumn) + ")");
  }
}

std::uint16_t XlsSheetReader::checkStyle(std::uint16_t style) {
  if (style >= m_styleCount) {
    fail("cell format index " + std::to_string(style) + " out of range (the workbook has " +
         std::to_string(m_styleCount) + ")");
  }
  return style;
}

std::uint8_t XlsSheetReader::checkError(std::uint8_t code) {
  if (!errorText(code)) fail("unknown error code " + hexByte(code));
  return code;
}

void XlsSheetReader::checkNoPendingFormula() {
  if (!m_formulaPending) return;
  m_cellKnown = true;
  m_row = m_pending.row;
  m_column = m_pending.column;
  fail("the formula's text result is missing (no STRING record follows it)");
}

void XlsSheetReader::readFormula(const BiffRecord& record) {
  needBytes(record, kCellHeader + 8);
  startCell(record);
  const std::string_view data = record.data;
  if (readU16(data, 12) != kNonNumberResult) {
    m_cells->addStoredNumber(m_row, m_column, readF64(data, 6), m_style);
    return;
  }
  switch (readU8(data, 6)) {
    case kTextResult:
      m_formulaPending = true;
      m_pending = {m_row, m_column, m_style};
      break;
    case kBooleanResult:
      m_cells->addBoolean(m_row, m_column, readU8(data, 8) != 0, m_style);
      break;
    case kErrorResult:
      m_cells->addError(m_row, m_column, checkError(readU8(data, 8)), m_style);
      break;
    case kEmptyTextResult:
      m_cells->addString(m_row, m_column, {}, m_style);
      break;
    default:
      fail("the formula's cached result has unknown type " + std::to_string(readU8(data, 6)));
  }
}

// The text result of the formula just read. A STRING record anywhere else belongs to no
// cell and is passed over.
void XlsSheetReader::readFormulaText(const BiffRecord& record) {
  if (!m_formulaPending) return;
  m_formulaPending = false;
  m_row = m_pending.row;
  m_column = m_pending.column;
  m_cellKnown = true;
  const std::string text = readContinuedString(record, 0);
  m_cells->addString(m_row, m_column, text, m_pending.style);
}

std::string XlsSheetReader::readContinuedString(const BiffRecord& record, std::size_t skip) {
  m_fragments.clear();
  m_fragments.push_back(record.data.substr(skip));
  m_reader.takeContinues(m_fragments);
  ContinuedRecord body(m_fragments);
  return body.readUnicodeString();
}

void XlsSheetReader::readMulRk(const BiffRecord& record) {
  const std::string_view data = record.data;
  constexpr std::size_t kEntry = 6;  // format index and RK value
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
    const std::uint16_t style = checkStyle(readU16(data, at));
    m_cells->addStoredNumber(m_row, m_column, decodeRk(readU32(data, at + 2)), style);
  }
}

void XlsSheetReader::readMergeCells(const BiffRecord& record) {
  const std::string_view data = record.data;
  needBytes(record, 2);
  const std::size_t count = readU16(data, 0);
  needBytes(record, 2 + count * 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + i * 8;
    const std::uint32_t firstRow = std::uint32_t{readU16(data, at)} + 1;
    const std::uint32_t lastRow = std::uint32_t{readU16(data, at + 2)} + 1;
    const std::uint32_t firstColumn = std::uint32_t{readU16(data, at + 4)} + 1;
    const std::uint32_t lastColumn = std::uint32_t{readU16(data, at + 6)} + 1;
    checkColumn(firstColumn);
    checkColumn(lastColumn);
    m_merged.push_back({std::min(firstRow, lastRow), std::min(firstColumn, lastColumn),
                        std::max(firstRow, lastRow), std::max(firstColumn, lastColumn)});
  }
}

// Merged areas never overlap in a sound sheet, so no row lies in more than 256 of them (one
// per column). Checking that keeps a file of piled-up areas from making the removal of
// merged-over cells take quadratic time.
void XlsSheetReader::addMergedAreas() {
  std::sort(m_merged.begin(), m_merged.end(),
            [](const MergedArea& a, const MergedArea& b) { return a.firstRow < b.firstRow; });
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> lastRows;
  for (const MergedArea& area : m_merged) {
    while (!lastRows.empty() && lastRows.top() < area.firstRow) lastRows.pop();
    lastRows.push(area.lastRow);
    if (lastRows.size() > kLastColumn) {
      fail("more than " + std::to_string(kLastColumn) + " merged areas overlap in row " +
           std::to_string(area.firstRow));
    }
  }
  for (const MergedArea& area : m_merged) {
    m_cells->addMergedArea(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
  }
}

}  // namespace excel::xls
