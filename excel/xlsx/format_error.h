#pragma once

#include <stdexcept>
#include <string>

namespace excel::xlsx {

// A malformation found below the level of cells: a ZIP entry that cannot be inflated, XML
// that does not parse, a relationship that leads nowhere. what() is the reason in plain
// words without the place; the workbook source adds the place (the workbook or the sheet)
// and turns it into an AutomationError.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace excel::xlsx
