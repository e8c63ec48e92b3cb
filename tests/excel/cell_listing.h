#pragma once

// A sheet's stored cells as short texts, for the readers' tests.

#include <cstdio>
#include <string>
#include <vector>

#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/sheet_cells.h"

namespace excel_test {

// "B7=value" per stored cell in reading order; strings quoted, style appended when not 0.
inline std::vector<std::string> listing(const excel::SheetCells& cells) {
  std::vector<std::string> out;
  cells.forEach(1, 1, excel::kMaxRows, excel::kMaxColumns,
                [&](std::uint32_t row, const excel::Cell& cell) {
                  std::string value;
                  switch (cell.kind()) {
                    case excel::CellKind::Number: {
                      char text[32];
                      std::snprintf(text, sizeof text, "%.15g", cell.number());
                      value = text;
                      break;
                    }
                    case excel::CellKind::String:
                      value = "'" + std::string(cells.string(cell)) + "'";
                      break;
                    case excel::CellKind::Boolean:
                      value = cell.boolean() ? "TRUE" : "FALSE";
                      break;
                    case excel::CellKind::Error:
                      value = std::string(excel::errorText(cell.errorCode()).value_or("?"));
                      break;
                  }
                  if (cell.style() != 0) value += " s" + std::to_string(cell.style());
                  out.push_back(excel::cellAddress(row, cell.column()) + "=" + value);
                });
  return out;
}

}  // namespace excel_test
