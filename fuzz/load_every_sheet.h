#pragma once

// What every workbook fuzzer does with a workbook its reader opened: load each sheet and
// trap (so that the fuzzer reports it) on any cell that breaks the store's invariants. A
// sheet the reader refuses with an AutomationError is passed over.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "excel/automation_error.h"
#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/workbook_source.h"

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

inline void loadEverySheet(excel::WorkbookSource& workbook, const CellRules& rules) {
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
}

}  // namespace fuzz
