#pragma once

// A sheet's stored cells as short texts, for the readers' tests.

#include <cstdio>
#include <string>
#include <vector>

#include "excel/cell_address.h"
#include "excel/cell_value.h"
#include "excel/sheet_cells.h"

namespace excel_test {

// How listing() writes a cell's value and style.
enum class Notation {
  Plain,   // "B7='text' s3": strings quoted, " s3" for a style other than 0
  Tagged,  // "B7=s:text@3": n: number, s: string, b: truth value, e: error; "@3" likewise
};

// "B7=value" per stored cell in reading order (row by row), in `notation`.
inline std::vector<std::string> listing(const excel::SheetCells& cells,
                                        Notation notation = Notation::Plain) {
  const bool tagged = notation == Notation::Tagged;
  std::vector<std::string> out;
  cells.forEach(1, 1, excel::kMaxRows, excel::kMaxColumns,
                [&](std::uint32_t row, const excel::Cell& cell) {
                  std::string value;
                  switch (cell.kind()) {
                    case excel::CellKind::Number: {
                      char text[32];
                      std::snprintf(text, sizeof text, "%.15g", cell.number());
                      value = (tagged ? "n:" : "") + std::string(text);
                      break;
                    }
                    case excel::CellKind::String:
                      value = tagged ? "s:" + std::string(cells.string(cell))
                                     : "'" + std::string(cells.string(cell)) + "'";
                      break;
                    case excel::CellKind::Boolean:
                      value = (tagged ? "b:" : "") + std::string(cell.boolean() ? "TRUE" : "FALSE");
                      break;
                    case excel::CellKind::Error:
                      value = (tagged ? "e:" : "") +
                              std::string(excel::errorText(cell.errorCode()).value_or("?"));
                      break;
                  }
                  if (cell.style() != 0) {
                    value += (tagged ? "@" : " s") + std::to_string(cell.style());
                  }
                  out.push_back(excel::cellAddress(row, cell.column()) + "=" + value);
                });
  return out;
}

}  // namespace excel_test
