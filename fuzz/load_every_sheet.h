#pragma once

// What every workbook fuzzer does with a workbook its reader opened: load each sheet and
// trap (so that the fuzzer reports it) on any cell that breaks the store's invariants, then
// stream each sheet and trap on a row the stream delivers out of order. A sheet the reader
// refuses with an AutomationError is passed over, and so is a stream that ends Unordered.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/sheet_stream.h"
#include "excel/workbook_source.h"
#include "excel/workbook_state.h"

namespace fuzz {

// What the cells must obey besides naming a style of the workbook.
struct CellRules {
  std::uint32_t lastRow = excel::kMaxRows;
  std::uint32_t lastColumn = excel::kMaxColumns;
  // The reader opens no workbook without a sheet and a cell style.
  bool sheetsAndStylesRequired = false;
  // Numbers are finite and error codes known.
  bool valuesChecked = false;
};

// Rows ascending, cells left to right within the rules' bounds, the shape agreeing.
class CheckingReceiver : public excel::RowReceiver {
 public:
  explicit CheckingReceiver(const CellRules& rules) : m_rules(rules) {}
  bool row(std::uint32_t row, std::span<const excel::StreamedCell> cells,
           const excel::StreamedShape& shape, const excel::StreamProgress& progress) override {
    if (row <= m_row || row > m_rules.lastRow || shape.cellCount < cells.size() ||
        shape.lastRow != row ||
        (progress.bytesTotal != 0 && progress.bytesDone > progress.bytesTotal)) {
      __builtin_trap();
    }
    m_row = row;
    std::uint32_t column = 0;
    for (const excel::StreamedCell& cell : cells) {
      if (cell.column <= column || cell.column > m_rules.lastColumn || cell.text.empty() ||
          cell.text.data() == nullptr) {
        __builtin_trap();
      }
      column = cell.column;
    }
    return true;
  }

 private:
  const CellRules& m_rules;
  std::uint32_t m_row = 0;
};

inline void streamEverySheet(std::unique_ptr<excel::WorkbookSource> workbook,
                             const CellRules& rules) {
  const std::size_t sheets = workbook->info().sheets.size();
  excel::WorkbookState state(std::move(workbook));
  for (std::size_t i = 0; i < sheets; ++i) {
    if (state.info().sheets[i].kind != excel::SheetKind::Worksheet) continue;
    try {
      CheckingReceiver receiver(rules);
      state.streamRows(i, receiver);
    } catch (const excel::AutomationError&) {
    }
  }
}

inline void loadEverySheet(std::unique_ptr<excel::WorkbookSource> owned, const CellRules& rules) {
  excel::WorkbookSource& workbook = *owned;
  const excel::WorkbookInfo& info = workbook.info();
  if (rules.sheetsAndStylesRequired && (info.styleFormats.empty() || info.sheets.empty())) {
    __builtin_trap();
  }
  for (const auto& [id, code] : info.formatCodes) {
    if (!code.empty() && code.data() == nullptr) __builtin_trap();
  }
  for (std::size_t i = 0; i < info.sheets.size(); ++i) {
    try {
      const auto cells = workbook.loadSheet(i);
      cells->forEach(
          1, 1, excel::kMaxRows, excel::kMaxColumns,
          [&](std::uint32_t row, const excel::Cell& cell) {
            if (row < 1 || row > rules.lastRow || cell.column() < 1 ||
                cell.column() > rules.lastColumn || cell.style() >= info.styleFormats.size()) {
              __builtin_trap();
            }
            if (cell.kind() == excel::CellKind::String) {
              const std::string_view text = cells->string(cell);
              if (!text.empty() && text.data() == nullptr) __builtin_trap();
            }
            if (!rules.valuesChecked) return;
            if (cell.kind() == excel::CellKind::Number && !std::isfinite(cell.number())) {
              __builtin_trap();
            }
            if (cell.kind() == excel::CellKind::Error && !excel::errorText(cell.errorCode())) {
              __builtin_trap();
            }
          });
    } catch (const excel::AutomationError&) {
    }
  }
  streamEverySheet(std::move(owned), rules);
}

}  // namespace fuzz
