#include "excel/xls/old_biff_sheet_reader.h"

#include "excel/xls/little_endian.h"
#include "excel/xls/old_biff_workbook.h"

namespace excel::xls {
namespace {

constexpr std::uint8_t kBiff2FormatMask = 0x3F;

}  // namespace

// BIFF5's cell formats belong to the workbook, BIFF2-4's to each sheet.
OldBiffSheetReader::OldBiffSheetReader(std::string_view stream, BiffVersion version,
                                       const CodePage& codePage, std::uint32_t styleBase,
                                       std::uint32_t styleCount, std::string_view sheetName)
    : SheetReaderBase(stream, sheetName, styleBase, styleCount,
                      version == BiffVersion::Biff5 ? "workbook" : "sheet"),
      m_biff2(version == BiffVersion::Biff2),
      m_header(m_biff2 ? 7 : 6),
      m_codePage(codePage) {}

std::unique_ptr<SheetCells> OldBiffSheetReader::read(std::size_t offset) {
  return readInto(std::make_unique<SheetCells>(), offset);
}

void OldBiffSheetReader::read(std::size_t offset, std::size_t end, CellSink& sink) {
  readInto(sink, offset, end);
}

bool OldBiffSheetReader::isBof(std::uint16_t type) const {
  return type == record::kBof || isOldBof(type);
}

std::string OldBiffSheetReader::nameOf(std::uint16_t type) const {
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
        storedNumber(m_row, m_column, readF64(data, h), m_style);
        return;
      case old_record::kInteger2:
        needBytes(record, h + 2);
        startCell(record);
        m_sink->number(m_row, m_column, readU16(data, h), m_style);
        return;
      case old_record::kLabel2:
        readLabel(record, false);
        return;
      case old_record::kBoolErr2:
        break;  // the shared BOOLERR code below, with BIFF2's header
      case old_record::kFormula2:
        readFormula(record, h);
        return;
      case old_record::kString2:
        readFormulaText(record);
        return;
      case old_record::kBlank2:
        needBytes(record, h);
        startCell(record);
        return;
      case old_record::kDimensions2:
        readDimensions(record, false);
        return;
      default:
        return;
    }
  }
  switch (record.type) {
    case record::kNumber:
      needBytes(record, h + 8);
      startCell(record);
      storedNumber(m_row, m_column, readF64(data, h), m_style);
      break;
    case record::kRk:
      needBytes(record, h + 4);
      startCell(record);
      storedNumber(m_row, m_column, decodeRk(readU32(data, h)), m_style);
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
        m_sink->error(m_row, m_column, checkError(readU8(data, h)), m_style);
      } else {
        m_sink->boolean(m_row, m_column, readU8(data, h) != 0, m_style);
      }
      break;
    case record::kFormula:
    case old_record::kFormula3:
    case old_record::kFormula4:
      readFormula(record, h);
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
    case record::kDimensions:
      readDimensions(record, false);
      break;
    default:
      break;
  }
}

// BIFF2's attributes hold the format index in their second byte; later versions an XF index.
std::uint32_t OldBiffSheetReader::formatIndex(const BiffRecord& record) const {
  return m_biff2 ? readU8(record.data, 5) & kBiff2FormatMask : readU16(record.data, 4);
}

void OldBiffSheetReader::readFormulaText(const BiffRecord& record) {
  if (!takePendingFormula()) return;
  const std::size_t countSize = m_biff2 ? 1 : 2;
  needBytes(record, countSize);
  const std::size_t count = m_biff2 ? readU8(record.data, 0) : readU16(record.data, 0);
  const std::string text = readText(record.data.substr(countSize), count, false);
  addFormulaText(text);
}

void OldBiffSheetReader::readLabel(const BiffRecord& record, bool rich) {
  const std::size_t countSize = m_biff2 ? 1 : 2;
  needBytes(record, m_header + countSize);
  startCell(record);
  const std::size_t count =
      m_biff2 ? readU8(record.data, m_header) : readU16(record.data, m_header);
  const std::string text = readText(record.data.substr(m_header + countSize), count, rich);
  m_sink->string(m_row, m_column, text, m_style);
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
         nameOf(m_record.type) + " record");
  }
  return m_codePage.decode(rest.substr(0, *length));
}

}  // namespace excel::xls
