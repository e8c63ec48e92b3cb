#pragma once

#include <stdexcept>
#include <string>

namespace excel::xls {

// A malformation found by the .xls container or record readers, described in plain words
// ("the sector chain of stream 'Workbook' loops back to sector 12"). It never leaves the
// reader: openXls turns it into AutomationError::openFailed, loadSheet into
// AutomationError::damaged with the sheet and cell added.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace excel::xls
