#pragma once

// What a reader's test compares when a workbook is refused: the error's description.

#include <string>
#include <string_view>

#include "excel/automation_error.h"

namespace excel_test {

// The description of the AutomationError that `action` throws, or `none` when it throws none.
template <typename Action>
std::string failureText(Action&& action, std::string_view none) {
  try {
    action();
  } catch (const excel::AutomationError& error) {
    return error.description();
  }
  return std::string(none);
}

}  // namespace excel_test
