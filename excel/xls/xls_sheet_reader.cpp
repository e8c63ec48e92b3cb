#include "excel/xls/xls_sheet_reader.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "excel/xls/continued_record.h"
#include "excel/xls/little_endian.h"

namespace excel::xls {
namespace {

constexpr std::size_t kCellHeader = 6;  // row, column, format index

}  // namespace

XlsSheetReader::XlsSheetReader(std::string_view stream, const StringPool& sharedStrings,
                               std::size_t styleCount, std::string_view sheetName)
    : SheetReaderBase(stream, sheetName, 0, styleCount, "workbook"), m_shared(sharedStrings) {}

std::unique_ptr<SheetCells> XlsSheetReader::read(std::size_t offset) {
  return readInto(std::make_unique<SheetCells>(&m_shared), offset);
}

void XlsSheetReader::read(std::size_t offset, std::size_t end, CellSink& sink) {
  readInto(sink, offset, end);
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
      storedNumber(m_row, m_column, readF64(data, 6), m_style);
      break;
    case record::kRk:
      needBytes(record, kCellHeader + 4);
      startCell(record);
      storedNumber(m_row, m_column, decodeRk(readU32(data, 6)), m_style);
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
      m_sink->sharedString(m_row, m_column, index, m_style);
      break;
    }
    case record::kLabel:
    case record::kRString: {
      needBytes(record, kCellHeader);
      startCell(record);
      const std::string text = readContinuedString(record, kCellHeader);
      m_sink->string(m_row, m_column, text, m_style);
      break;
    }
    case record::kBoolErr:
      needBytes(record, kCellHeader + 2);
      startCell(record);
      if (readU8(data, 7) != 0) {
        m_sink->error(m_row, m_column, checkError(readU8(data, 6)), m_style);
      } else {
        m_sink->boolean(m_row, m_column, readU8(data, 6) != 0, m_style);
      }
      break;
    case record::kFormula:
      readFormula(record, kCellHeader);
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
    case record::kDimensions:
      readDimensions(record, true);
      break;
    default:
      break;
  }
}

// The text result of the formula just read. A STRING record anywhere else belongs to no
// cell and is passed over.
void XlsSheetReader::readFormulaText(const BiffRecord& record) {
  if (!takePendingFormula()) return;
  addFormulaText(readContinuedString(record, 0));
}

std::string XlsSheetReader::readContinuedString(const BiffRecord& record, std::size_t skip) {
  m_fragments.clear();
  m_fragments.push_back(record.data.substr(skip));
  m_reader.takeContinues(m_fragments);
  ContinuedRecord body(m_fragments);
  return body.readUnicodeString();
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
void XlsSheetReader::finishRecords() {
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
    m_sink->mergedArea(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn);
  }
}

}  // namespace excel::xls
