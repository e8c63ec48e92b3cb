#include "excel/xlsx/xlsx_sheet.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/xlsx/iso_date.h"
#include "excel/xlsx/rich_text.h"
#include "excel/xlsx/xml_stream.h"
#include "excel/xlsx/xml_text.h"

namespace excel::xlsx {
namespace {

enum class CellType { Number, Shared, FormulaString, Inline, Boolean, Error, Date };

bool is(const char* name, char c) { return name[0] == c && name[1] == '\0'; }

std::optional<CellType> cellType(std::string_view t) {
  if (t == "n") return CellType::Number;
  if (t == "s") return CellType::Shared;
  if (t == "str") return CellType::FormulaString;
  if (t == "inlineStr") return CellType::Inline;
  if (t == "b") return CellType::Boolean;
  if (t == "e") return CellType::Error;
  if (t == "d") return CellType::Date;
  return std::nullopt;
}

std::optional<double> parseNumber(std::string_view text) {
  text = trimXmlSpace(text);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> parseIndex(std::string_view text) {
  text = trimXmlSpace(text);
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

class SheetHandler : public XmlHandler {
 public:
  SheetHandler(const SheetContext& context, CellSink& sink) : m_context(context), m_sink(sink) {
    reset();
  }

  void restart() override {
    reset();
    m_sink.restart();
  }

  void reset() {
    m_depth = 0;
    m_inSheetData = false;
    m_inRow = false;
    m_inMergeCells = false;
    m_row = 0;
    m_column = 0;
    m_cellDepth = 0;
    m_collecting = false;
    m_inInline = false;
  }

  void startElement(std::string_view name, const char** attributes) override {
    ++m_depth;
    if (m_cellDepth != 0) {
      if (m_depth == m_cellDepth + 1) {
        if (name == "v") {
          m_collecting = true;
          m_haveValue = true;
          m_value.clear();
        } else if (name == "is") {
          m_inInline = true;
          m_haveInline = true;
          m_inline.begin(attributes);
        }
      } else if (m_inInline) {
        m_inline.startElement(name, attributes);
      }
      return;
    }
    if (m_inSheetData) {
      if (m_depth == kSheetDataDepth + 1 && name == "row") {
        startRow(attributes);
      } else if (m_depth == kSheetDataDepth + 2 && m_inRow && name == "c") {
        startCell(attributes);
      }
      return;
    }
    if (m_depth == kSheetDataDepth && name == "sheetData") {
      m_inSheetData = true;
    } else if (m_depth == kSheetDataDepth && name == "mergeCells") {
      m_inMergeCells = true;
    } else if (m_depth == 3 && m_inMergeCells && name == "mergeCell") {
      addMergedArea(findAttribute(attributes, "ref"));
    } else if (m_depth == kSheetDataDepth && name == "dimension") {
      declareExtent(findAttribute(attributes, "ref"));
    }
  }

  void endElement(std::string_view name) override {
    if (m_cellDepth != 0) {
      if (m_depth == m_cellDepth) {
        finishCell();
        m_cellDepth = 0;
      } else if (m_depth == m_cellDepth + 1) {
        m_collecting = false;
        m_inInline = false;
      } else if (m_inInline) {
        m_inline.endElement(name);
      }
    } else if (m_depth == kSheetDataDepth + 1) {
      m_inRow = false;
    } else if (m_depth == kSheetDataDepth) {
      m_inSheetData = false;
      m_inMergeCells = false;
    }
    --m_depth;
  }

  void characters(std::string_view text) override {
    if (m_collecting) {
      if (m_value.size() + text.size() > kMaxCellTextBytes) tooLong();
      m_value.append(text);
    } else if (m_inInline) {
      if (m_inline.size() + text.size() > kMaxCellTextBytes) tooLong();
      m_inline.characters(text);
    }
  }

 private:
  // <worksheet> is depth 1, so <sheetData> is 2, <row> 3 and <c> 4.
  static constexpr int kSheetDataDepth = 2;

  std::string where() const {
    return "in sheet '" + std::string(m_context.sheetName) + "', cell " +
           cellAddress(m_cellRow, m_cellColumn);
  }
  std::string whereRow() const {
    return "in sheet '" + std::string(m_context.sheetName) + "', row " + std::to_string(m_row);
  }
  [[noreturn]] void damaged(const std::string& what) const {
    throw AutomationError::damaged(what + " " + where());
  }
  [[noreturn]] void tooLong() const {
    damaged("a value longer than " + std::to_string(kMaxCellTextBytes >> 20) + " MiB");
  }

  void startRow(const char** attributes) {
    m_inRow = true;
    m_column = 0;
    const char* r = nullptr;
    for (const char** a = attributes; *a != nullptr; a += 2) {
      if (is(localName(a[0]).data(), 'r')) r = a[1];
    }
    if (r != nullptr) {
      const auto row = parseSmallUnsigned(r);
      if (!row || *row == 0 || *row > kMaxRows) {
        throw AutomationError::damaged("row number '" + std::string(r) +
                                       "' out of range in sheet '" +
                                       std::string(m_context.sheetName) + "'");
      }
      m_row = *row;
    } else if (m_row == kMaxRows) {
      throw AutomationError::damaged("a row after row " + std::to_string(kMaxRows) + " in sheet '" +
                                     std::string(m_context.sheetName) + "'");
    } else {
      ++m_row;
    }
    m_sink.startRow(m_row);
  }

  void startCell(const char** attributes) {
    m_cellDepth = m_depth;
    m_haveValue = false;
    m_haveInline = false;
    m_type = CellType::Number;
    const char* reference = nullptr;
    const char* style = nullptr;
    const char* type = nullptr;
    for (const char** a = attributes; *a != nullptr; a += 2) {
      const char* local = localName(a[0]).data();
      if (is(local, 'r')) {
        reference = a[1];
      } else if (is(local, 's')) {
        style = a[1];
      } else if (is(local, 't')) {
        type = a[1];
      }
    }
    if (reference != nullptr) {
      const auto position = parseCellAddress(reference);
      if (!position) {
        throw AutomationError::damaged("invalid cell reference '" + std::string(reference) + "' " +
                                       whereRow());
      }
      m_cellRow = position->row;
      m_cellColumn = position->column;
    } else if (m_column == kMaxColumns) {
      throw AutomationError::damaged("a cell after column " + columnLetters(kMaxColumns) + " " +
                                     whereRow());
    } else {
      m_cellRow = m_row;
      m_cellColumn = m_column + 1;
    }
    m_column = m_cellColumn;
    m_style = 0;
    if (style != nullptr) {
      const auto index = parseIndex(style);
      if (!index) damaged("invalid style index '" + std::string(style) + "'");
      if (*index >= m_context.styleCount) {
        damaged("style index " + std::to_string(*index) + " out of range");
      }
      m_style = static_cast<std::uint16_t>(*index);
    }
    if (type != nullptr) {
      const auto parsed = cellType(type);
      if (!parsed) damaged("unknown cell type '" + std::string(type) + "'");
      m_type = *parsed;
    }
  }

  void finishCell() {
    const std::uint32_t row = m_cellRow;
    const std::uint32_t column = m_cellColumn;
    if (m_haveInline && (m_type == CellType::Inline || m_type == CellType::Number)) {
      m_sink.string(row, column, m_inline.text(), m_style);
      return;
    }
    if (!m_haveValue) return;
    switch (m_type) {
      case CellType::Number: {
        if (trimXmlSpace(m_value).empty()) return;
        const auto number = parseNumber(m_value);
        if (!number) damaged("invalid number '" + m_value + "'");
        m_sink.number(row, column, *number, m_style);
        return;
      }
      case CellType::Shared: {
        // Some writers leave an empty <v/> for an empty text: nothing to show.
        if (trimXmlSpace(m_value).empty()) return;
        const auto index = parseIndex(m_value);
        if (!index) damaged("invalid shared-string index '" + m_value + "'");
        if (*index >= m_context.sharedStrings->size()) {
          damaged("shared-string index " + std::to_string(*index) + " out of range");
        }
        m_sink.sharedString(row, column, *index, m_style);
        return;
      }
      case CellType::FormulaString:
      case CellType::Inline:
        decodeEscapes(m_value);
        m_sink.string(row, column, m_value, m_style);
        return;
      case CellType::Boolean: {
        const auto value = parseXmlBoolean(m_value);
        if (!value) damaged("invalid truth value '" + m_value + "'");
        m_sink.boolean(row, column, *value, m_style);
        return;
      }
      case CellType::Error: {
        const auto code = errorCodeFromText(trimXmlSpace(m_value));
        if (!code) damaged("unknown error value '" + m_value + "'");
        m_sink.error(row, column, *code, m_style);
        return;
      }
      case CellType::Date: {
        const std::string_view text = trimXmlSpace(m_value);
        if (text.empty()) return;
        const auto serial = isoDateToSerial(text, m_context.date1904);
        if (!serial) damaged("invalid date '" + m_value + "'");
        // A date before the workbook's epoch has no serial number; Excel keeps such an
        // entry as the text typed, and so does this reader.
        if (*serial < 0) {
          m_sink.string(row, column, text, m_style);
        } else {
          m_sink.number(row, column, *serial, m_style);
        }
        return;
      }
    }
  }

  void addMergedArea(const char* ref) {
    if (ref == nullptr) return;
    const auto area = parseArea(ref);
    if (!area) {
      throw AutomationError::damaged("invalid merged range '" + std::string(ref) +
                                     "' in sheet '" + std::string(m_context.sheetName) + "'");
    }
    m_sink.mergedArea(area->first.row, area->first.column, area->second.row, area->second.column);
  }

  // A hint for progress displays: a reference that cannot be read is passed over.
  void declareExtent(const char* ref) {
    if (ref == nullptr) return;
    if (const auto area = parseArea(ref)) {
      m_sink.declaredExtent(area->first.row, area->first.column, area->second.row,
                            area->second.column);
    }
  }

  // "B2:D9", or "B2" for a single cell: its two corners.
  static std::optional<std::pair<CellPosition, CellPosition>> parseArea(std::string_view range) {
    const std::size_t colon = range.find(':');
    const auto first = parseCellAddress(range.substr(0, colon));
    const auto last =
        colon == std::string_view::npos ? first : parseCellAddress(range.substr(colon + 1));
    if (!first || !last) return std::nullopt;
    return std::pair{*first, *last};
  }

  const SheetContext& m_context;
  CellSink& m_sink;
  int m_depth = 0;
  bool m_inSheetData = false;
  bool m_inRow = false;
  bool m_inMergeCells = false;
  std::uint32_t m_row = 0;     // the current <row>
  std::uint32_t m_column = 0;  // the previous cell's column in this row
  int m_cellDepth = 0;         // depth of the open <c>, 0 outside cells
  std::uint32_t m_cellRow = 0;
  std::uint32_t m_cellColumn = 0;
  std::uint16_t m_style = 0;
  CellType m_type = CellType::Number;
  bool m_collecting = false;  // inside the cell's <v>
  bool m_haveValue = false;
  std::string m_value;
  bool m_inInline = false;  // inside the cell's <is>
  bool m_haveInline = false;
  RichText m_inline;
};

}  // namespace

void readSheetPart(const PartOpener& open, std::string_view partName, const SheetContext& context,
                   CellSink& sink) {
  SheetHandler handler(context, sink);
  parseXml(
      [&]() -> std::unique_ptr<ByteSource> {
        return std::make_unique<ProgressSource>(open(), sink);
      },
      handler, partName);
}

std::unique_ptr<SheetCells> readSheetPart(const PartOpener& open, std::string_view partName,
                                          const SheetContext& context) {
  auto cells = std::make_unique<SheetCells>(context.sharedStrings);
  SheetCellsSink sink(*cells);
  readSheetPart(open, partName, context, sink);
  cells->finish();
  return cells;
}

}  // namespace excel::xlsx
