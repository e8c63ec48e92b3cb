#include "excel/workbook_state.h"

#include "excel/automation_error.h"
#include "excel/row_stream.h"

namespace excel {

WorkbookState::WorkbookState(std::unique_ptr<WorkbookSource> source) : m_source(std::move(source)) {
  m_sheets.resize(m_source->info().sheets.size());
  m_styleFormats.assign(m_source->info().styleFormats.size(), nullptr);
}

void WorkbookState::checkOpen() const {
  if (m_source == nullptr) throw AutomationError::nullObject();
}

void WorkbookState::close() {
  m_sheets.clear();
  m_styleFormats.clear();
  m_formatsByCode.clear();
  m_source.reset();
}

const WorkbookInfo& WorkbookState::info() const {
  checkOpen();
  return m_source->info();
}

const SheetCells& WorkbookState::cells(std::size_t index) {
  checkOpen();
  if (m_sheets[index] == nullptr) m_sheets[index] = m_source->loadSheet(index);
  return *m_sheets[index];
}

const NumberFormat& WorkbookState::formatForStyle(std::uint16_t style) {
  // The readers store only style indexes they checked; General is the safe reading otherwise.
  const WorkbookInfo& info = m_source->info();
  const std::uint32_t id = style < info.styleFormats.size() ? info.styleFormats[style] : 0;
  const NumberFormat* unused = nullptr;
  const NumberFormat*& slot = style < m_styleFormats.size() ? m_styleFormats[style] : unused;
  if (slot != nullptr) return *slot;

  std::string code;
  if (const auto it = info.formatCodes.find(id); it != info.formatCodes.end()) {
    code = it->second;
  } else {
    code = builtinFormatCode(id);
    if (code.empty()) code = "General";
  }
  auto& parsed = m_formatsByCode[code];
  if (parsed == nullptr) parsed = NumberFormat::parse(code);
  slot = parsed.get();
  return *slot;
}

StreamResult WorkbookState::streamRows(std::size_t index, RowReceiver& receiver) {
  checkOpen();
  const SheetCells* stored = m_sheets[index].get();
  RowStreamSink sink(*this, m_source->sharedStrings(), receiver);
  try {
    if (stored != nullptr) {
      sendStoredCells(*stored, sink);
    } else {
      m_source->streamSheet(index, sink);
    }
    sink.finish();
  } catch (const RowStreamSink::StreamStop&) {
  }
  return sink.result();
}

void WorkbookState::appendDisplayText(const SheetCells& cells, const Cell& cell, std::string& out) {
  appendDisplayText(cell, cell.kind() == CellKind::String ? cells.string(cell) : std::string_view(),
                    out);
}

void WorkbookState::appendDisplayText(const Cell& cell, std::string_view text, std::string& out) {
  switch (cell.kind()) {
    case CellKind::Number:
      formatForStyle(cell.style()).formatNumber(cell.number(), m_source->info().date1904, out);
      break;
    case CellKind::String:
      formatForStyle(cell.style()).formatText(text, out);
      break;
    case CellKind::Boolean:
      // A format's text section applies to TRUE and FALSE too (`_(@_)` pads them).
      formatForStyle(cell.style()).formatText(cell.boolean() ? "TRUE" : "FALSE", out);
      break;
    case CellKind::Error:
      out += errorText(cell.errorCode()).value_or("#VALUE!");
      break;
  }
}

}  // namespace excel
