#include "excel/xlsb/xlsb_sheet.h"

#include <cmath>
#include <cstring>
#include <string>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/xlsb/record_cursor.h"
#include "excel/xlsb/record_reader.h"
#include "excel/xlsb/xlsb_records.h"
#include "excel/xlsx/format_error.h"

namespace excel::xlsb {
namespace {

constexpr std::uint32_t kNoRow = 0;

std::string hexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0F];
}

// An RkNumber: bit 0 says the value was multiplied by 100, bit 1 that bits 2-31 are a signed
// integer rather than the top 30 bits of a double.
double decodeRk(std::uint32_t rk) {
  double value;
  if ((rk & 2) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) != 0 ? value / 100 : value;
}

const char* recordName(std::uint32_t type) {
  switch (type) {
    case record::kCellRk:
      return "BrtCellRk";
    case record::kCellError:
      return "BrtCellError";
    case record::kCellBool:
      return "BrtCellBool";
    case record::kCellReal:
      return "BrtCellReal";
    case record::kCellSt:
      return "BrtCellSt";
    case record::kCellIsst:
      return "BrtCellIsst";
    case record::kFmlaString:
      return "BrtFmlaString";
    case record::kFmlaNum:
      return "BrtFmlaNum";
    case record::kFmlaBool:
      return "BrtFmlaBool";
    case record::kFmlaError:
      return "BrtFmlaError";
    case record::kCellRString:
      return "BrtCellRString";
    default:
      return "BrtRowHdr";
  }
}

class SheetRecordLoop {
 public:
  SheetRecordLoop(xlsx::ByteSource& source, std::string_view partName,
                  const xlsx::SheetContext& context, CellSink& sink)
      : m_reader(source, partName), m_context(context), m_sink(sink) {}

  void run() {
    while (m_reader.next()) {
      const std::uint32_t type = m_reader.type();
      // A blank cell carries formatting only: nothing of it is read (some writers give it
      // a style index past the cell formats, which no value would ever use).
      if (type == record::kCellBlank) continue;
      if (type <= record::kFmlaError || type == record::kCellRString) {
        rowOrCell(type);
      } else if (type == record::kMergeCell) {
        mergedArea();
      } else if (type == record::kWsDim) {
        declaredExtent();
      }
    }
  }

 private:
  std::string inSheet() const { return " in sheet '" + std::string(m_context.sheetName) + "'"; }
  [[noreturn]] void damagedCell(const std::string& what) const {
    throw AutomationError::damaged(what + inSheet() + ", cell " + cellAddress(m_row, m_column));
  }
  [[noreturn]] void damagedRow(const std::string& what) const {
    throw AutomationError::damaged(what + inSheet() + ", row " + std::to_string(m_row));
  }
  [[noreturn]] void damagedSheet(const std::string& what) const {
    throw AutomationError::damaged(what + inSheet() + " at byte " +
                                   std::to_string(m_reader.offset()) + " of part " +
                                   m_reader.partName());
  }

  void rowHeader(RecordCursor& cursor) {
    const std::uint32_t row = cursor.u32("row number");
    if (row >= kMaxRows) {
      damagedSheet("row number " + std::to_string(std::uint64_t{row} + 1) + " out of range");
    }
    m_row = row + 1;
    m_sink.startRow(m_row);
  }

  // The Cell structure every cell record begins with: column, then the style index in the
  // low 24 bits of the next four bytes.
  void cellHeader(RecordCursor& cursor) {
    const std::uint32_t column = cursor.u32("column");
    if (m_row == kNoRow) damagedSheet("a cell record before any row header");
    if (column >= kMaxColumns) {
      damagedRow("column " + std::to_string(std::uint64_t{column} + 1) + " out of range");
    }
    m_column = column + 1;
    const std::uint32_t style = cursor.u32("style index") & 0xFFFFFFu;
    if (style >= m_context.styleCount) {
      damagedCell("style index " + std::to_string(style) + " out of range");
    }
    m_style = static_cast<std::uint16_t>(style);
  }

  void rowOrCell(std::uint32_t type) {
    RecordCursor cursor(m_reader.body(), recordName(type));
    m_column = 0;
    try {
      if (type == record::kRowHeader) {
        rowHeader(cursor);
        return;
      }
      cellHeader(cursor);
      cellValue(type, cursor);
    } catch (const xlsx::FormatError& error) {
      if (m_column == 0) damagedSheet(error.what());
      damagedCell(error.what());
    }
  }

  void cellValue(std::uint32_t type, RecordCursor& cursor) {
    switch (type) {
      case record::kCellRk:
        // The high bits of a double can be those of an infinity or a NaN.
        storedNumber(decodeRk(cursor.u32("value")));
        return;
      case record::kCellReal:
      case record::kFmlaNum:
        storedNumber(cursor.f64("value"));
        return;
      case record::kCellError:
      case record::kFmlaError: {
        const std::uint8_t code = cursor.u8("error code");
        if (!errorText(code)) damagedCell("unknown error code " + hexByte(code));
        m_sink.error(m_row, m_column, code, m_style);
        return;
      }
      case record::kCellBool:
      case record::kFmlaBool: {
        const std::uint8_t value = cursor.u8("truth value");
        if (value > 1) damagedCell("invalid truth value " + std::to_string(value));
        m_sink.boolean(m_row, m_column, value != 0, m_style);
        return;
      }
      case record::kCellIsst: {
        const std::uint32_t index = cursor.u32("shared-string index");
        if (index >= m_context.sharedStrings->size()) {
          damagedCell("shared-string index " + std::to_string(index) + " out of range");
        }
        m_sink.sharedString(m_row, m_column, index, m_style);
        return;
      }
      case record::kCellRString:
        cursor.skip(1, "rich text flags");
        [[fallthrough]];
      case record::kCellSt:
      case record::kFmlaString:
        cursor.wideString(m_text, "text");
        if (m_text.size() > xlsx::kMaxCellTextBytes) {
          damagedCell("a value longer than " + std::to_string(xlsx::kMaxCellTextBytes >> 20) +
                      " MiB");
        }
        m_sink.string(m_row, m_column, m_text, m_style);
        return;
      default:
        return;
    }
  }

  // No Excel number is a NaN or an infinity: such a value shows as #NUM! rather than costing
  // the sheet.
  void storedNumber(double value) {
    if (std::isfinite(value)) {
      m_sink.number(m_row, m_column, value, m_style);
    } else {
      m_sink.error(m_row, m_column, kErrorNum, m_style);
    }
  }

  // A hint for progress displays: one cut short or out of range is passed over.
  void declaredExtent() {
    RecordCursor cursor(m_reader.body(), "BrtWsDim");
    std::uint32_t bounds[4];  // first row, last row, first column, last column
    try {
      for (std::uint32_t& bound : bounds) bound = cursor.u32("extent");
    } catch (const xlsx::FormatError&) {
      return;
    }
    if (bounds[0] > bounds[1] || bounds[1] >= kMaxRows || bounds[2] > bounds[3] ||
        bounds[3] >= kMaxColumns) {
      return;
    }
    m_sink.declaredExtent(bounds[0] + 1, bounds[2] + 1, bounds[1] + 1, bounds[3] + 1);
  }

  void mergedArea() {
    RecordCursor cursor(m_reader.body(), "BrtMergeCell");
    std::uint32_t bounds[4];  // first row, last row, first column, last column
    try {
      for (std::uint32_t& bound : bounds) bound = cursor.u32("merged area");
    } catch (const xlsx::FormatError& error) {
      damagedSheet(error.what());
    }
    if (bounds[0] >= kMaxRows || bounds[1] >= kMaxRows || bounds[2] >= kMaxColumns ||
        bounds[3] >= kMaxColumns) {
      damagedSheet("a merged area reaches past the sheet's last row or column");
    }
    m_sink.mergedArea(bounds[0] + 1, bounds[2] + 1, bounds[1] + 1, bounds[3] + 1);
  }

  RecordReader m_reader;
  const xlsx::SheetContext& m_context;
  CellSink& m_sink;
  std::uint32_t m_row = kNoRow;  // of the last row header, 1-based
  std::uint32_t m_column = 0;    // of the current cell record, 0 before its column is read
  std::uint16_t m_style = 0;
  std::string m_text;
};

}  // namespace

void readSheetRecords(xlsx::ByteSource& source, std::string_view partName,
                      const xlsx::SheetContext& context, CellSink& sink) {
  SheetRecordLoop loop(source, partName, context, sink);
  loop.run();
}

std::unique_ptr<SheetCells> readSheetBin(xlsx::ByteSource& source, std::string_view partName,
                                         const xlsx::SheetContext& context) {
  auto cells = std::make_unique<SheetCells>(context.sharedStrings);
  SheetCellsSink sink(*cells);
  readSheetRecords(source, partName, context, sink);
  cells->finish();
  return cells;
}

}  // namespace excel::xlsb
