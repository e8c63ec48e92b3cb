#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace excel {

// HRESULT-style codes carried by AutomationError.
inline constexpr long kExcelFailure = static_cast<long>(0x800A03ECL);    // any workbook failure
inline constexpr long kPointerFailure = static_cast<long>(0x80004003L);  // a null object
inline constexpr long kBadIndex = static_cast<long>(0x8002000BL);        // Item past the end

inline constexpr std::string_view kPasswordDescription =
    "The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "
    "sure to use the correct capitalization.";
inline constexpr std::string_view kOpenFailedPrefix = "Open method of Workbooks class failed";

// The one failure the workbook object model raises: a code and a description text. Callers
// decide by the description (trimmed), never by the code.
class AutomationError : public std::runtime_error {
 public:
  AutomationError(long code, std::string description)
      : std::runtime_error(description), m_code(code), m_description(std::move(description)) {}

  long code() const { return m_code; }
  const std::string& description() const { return m_description; }

  // "Open method of Workbooks class failed: " followed by `reason` in plain words.
  static AutomationError openFailed(std::string_view reason) {
    return AutomationError(kExcelFailure,
                           std::string(kOpenFailedPrefix) + ": " + std::string(reason));
  }
  // The workbook is protected by a password.
  static AutomationError passwordProtected() {
    return AutomationError(kExcelFailure, std::string(kPasswordDescription));
  }
  // A null object where one was needed (a chart sheet asked for a worksheet, a closed
  // workbook used): the pointer failure with an empty description.
  static AutomationError nullObject() { return AutomationError(kPointerFailure, {}); }
  // Damaged data inside a workbook that opened: `what` names the malformation and where,
  // e.g. "shared-string index 812 out of range in sheet 'Q3', cell B7".
  static AutomationError damaged(std::string what) {
    return AutomationError(kExcelFailure, std::move(what));
  }

 private:
  long m_code;
  std::string m_description;
};

}  // namespace excel
