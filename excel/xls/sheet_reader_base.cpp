#include "excel/xls/sheet_reader_base.h"

#include <algorithm>
#include <cmath>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/xls/format_error.h"
#include "excel/xls/little_endian.h"

namespace excel::xls {
namespace {

// Marks of a FORMULA record's cached value that is not a number (the last two of its eight
// bytes are 0xFFFF; the first says which kind it is).
constexpr std::uint16_t kNonNumberResult = 0xFFFF;
constexpr std::uint8_t kTextResult = 0;
constexpr std::uint8_t kBooleanResult = 1;
constexpr std::uint8_t kErrorResult = 2;
constexpr std::uint8_t kEmptyTextResult = 3;

// How often reading reports its progress.
constexpr std::size_t kProgressBytes = 64 * 1024;

std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

}  // namespace

SheetReaderBase::SheetReaderBase(std::string_view stream, std::string_view sheetName,
                                 std::uint32_t styleBase, std::size_t styleCount,
                                 std::string_view styleOwner)
    : m_stream(stream),
      m_reader(stream, 0),
      m_sheetName(sheetName),
      m_styleBase(styleBase),
      m_styleCount(styleCount),
      m_styleOwner(styleOwner) {}

void SheetReaderBase::readInto(CellSink& sink, std::size_t offset, std::size_t end) {
  m_sink = &sink;
  try {
    readRecords(offset, end);
  } catch (const FormatError& error) {
    fail(error.what());
  }
}

std::unique_ptr<SheetCells> SheetReaderBase::readInto(std::unique_ptr<SheetCells> cells,
                                                      std::size_t offset) {
  SheetCellsSink sink(*cells);
  readInto(sink, offset, m_stream.size());
  cells->finish();
  return cells;
}

std::string SheetReaderBase::where() const {
  std::string text = " in sheet '" + m_sheetName + "'";
  if (m_cellKnown) {
    text += ", cell " + cellAddress(m_row, m_column);
  } else if (m_inRecord) {
    text += " at byte " + std::to_string(m_record.offset) + " of the workbook stream";
  }
  return text;
}

void SheetReaderBase::fail(const std::string& what) const {
  throw AutomationError::damaged(what + where());
}

void SheetReaderBase::readRecords(std::size_t offset, std::size_t end) {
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

  const std::uint64_t total = end > offset ? end - offset : 0;
  std::size_t reported = offset;
  while (true) {
    m_inRecord = false;
    m_cellKnown = false;
    if (!m_reader.next(m_record)) fail("the substream ends without an EOF record");
    m_inRecord = true;
    if (m_record.type == record::kEof) break;
    readRecord(m_record);
    if (m_record.offset - reported >= kProgressBytes) {
      reported = m_record.offset;
      m_sink->bytesRead(reported - offset, std::max<std::uint64_t>(total, reported - offset));
    }
  }
  // Up to its EOF record, the whole substream is read.
  const std::uint64_t done = m_reader.offset() - offset;
  m_sink->bytesRead(done, done);
  m_cellKnown = false;
  checkNoPendingFormula();
  m_inRecord = false;
  finishRecords();
}

// A chart embedded in a worksheet is a whole substream of its own (with cell-like records
// for its data) between a BOF and an EOF; it is skipped, nested ones included.
void SheetReaderBase::skipEmbeddedSubstream() {
  std::size_t depth = 1;
  BiffRecord record;
  while (depth > 0) {
    if (!m_reader.next(record)) fail("an embedded substream has no EOF record");
    if (isBof(record.type)) ++depth;
    if (record.type == record::kEof) --depth;
  }
}

void SheetReaderBase::needBytes(const BiffRecord& record, std::size_t size) {
  if (record.data.size() < size) {
    fail("the " + nameOf(record.type) + " record of " + std::to_string(record.data.size()) +
         " bytes is too short (it needs " + std::to_string(size) + ")");
  }
}

std::uint32_t SheetReaderBase::formatIndex(const BiffRecord& record) const {
  return readU16(record.data, 4);
}

void SheetReaderBase::startCell(const BiffRecord& record) {
  checkNoPendingFormula();
  m_row = std::uint32_t{readU16(record.data, 0)} + 1;
  m_column = std::uint32_t{readU16(record.data, 2)} + 1;
  m_cellKnown = true;
  checkColumn(m_column);
  m_style = checkStyle(formatIndex(record));
}

void SheetReaderBase::checkColumn(std::uint32_t column) {
  if (column > kLastColumn) {
    fail("column " + columnLetters(column) + " is past the last column (" +
         columnLetters(kLastColumn) + ")");
  }
}

std::uint32_t SheetReaderBase::checkStyle(std::uint32_t index) {
  if (index >= m_styleCount) {
    fail("cell format index " + std::to_string(index) + " out of range (the " + m_styleOwner +
         " has " + std::to_string(m_styleCount) + ")");
  }
  return m_styleBase + index;
}

std::uint8_t SheetReaderBase::checkError(std::uint8_t code) {
  if (!errorText(code)) fail("unknown error code " + hexByte(code));
  return code;
}

void SheetReaderBase::checkNoPendingFormula() {
  if (!m_formulaPending) return;
  m_cellKnown = true;
  m_row = m_pending.row;
  m_column = m_pending.column;
  fail("the formula's text result is missing (no STRING record follows it)");
}

// The cached result sits right after the cell header, in the same encoding in every version.
void SheetReaderBase::readFormula(const BiffRecord& record, std::size_t header) {
  const std::size_t h = header;
  needBytes(record, h + 8);
  startCell(record);
  const std::string_view data = record.data;
  if (readU16(data, h + 6) != kNonNumberResult) {
    storedNumber(m_row, m_column, readF64(data, h), m_style);
    return;
  }
  switch (readU8(data, h)) {
    case kTextResult:
      m_formulaPending = true;
      m_pending = {m_row, m_column, m_style};
      break;
    case kBooleanResult:
      m_sink->boolean(m_row, m_column, readU8(data, h + 2) != 0, m_style);
      break;
    case kErrorResult:
      m_sink->error(m_row, m_column, checkError(readU8(data, h + 2)), m_style);
      break;
    case kEmptyTextResult:
      m_sink->string(m_row, m_column, {}, m_style);
      break;
    default:
      fail("the formula's cached result has unknown type " + std::to_string(readU8(data, h)));
  }
}

bool SheetReaderBase::takePendingFormula() {
  if (!m_formulaPending) return false;
  m_formulaPending = false;
  m_row = m_pending.row;
  m_column = m_pending.column;
  m_cellKnown = true;
  return true;
}

void SheetReaderBase::addFormulaText(std::string_view text) {
  m_sink->string(m_row, m_column, text, m_pending.style);
}

void SheetReaderBase::storedNumber(std::uint32_t row, std::uint32_t column, double value,
                                   std::uint32_t style) {
  if (std::isfinite(value)) {
    m_sink->number(row, column, value, static_cast<std::uint16_t>(style));
  } else {
    m_sink->error(row, column, kErrorNum, static_cast<std::uint16_t>(style));
  }
}

void SheetReaderBase::readDimensions(const BiffRecord& record, bool wideRows) {
  const std::string_view data = record.data;
  const std::size_t rows = wideRows ? 8 : 4;
  if (data.size() < rows + 4) return;
  // The first row and column, then one past the last.
  const std::uint32_t firstRow = wideRows ? readU32(data, 0) : readU16(data, 0);
  const std::uint32_t endRow = wideRows ? readU32(data, 4) : readU16(data, 2);
  const std::uint32_t firstColumn = readU16(data, rows);
  const std::uint32_t endColumn = readU16(data, rows + 2);
  if (endRow <= firstRow || endColumn <= firstColumn || endRow > kMaxRows ||
      endColumn > kLastColumn) {
    return;
  }
  m_sink->declaredExtent(firstRow + 1, firstColumn + 1, endRow, endColumn);
}

void SheetReaderBase::readMulRk(const BiffRecord& record) {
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
    const std::uint32_t style = checkStyle(readU16(data, at));
    storedNumber(m_row, m_column, decodeRk(readU32(data, at + 2)), style);
  }
}

}  // namespace excel::xls
