#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace excel {

// What a stored cell holds. Cells that only carry formatting are not stored.
enum class CellKind : std::uint8_t { Number = 0, String = 1, Boolean = 2, Error = 3 };

// Error values by their file codes (the same in .xls and in Excel's own numbering).
enum ErrorCode : std::uint8_t {
  kErrorNull = 0x00,         // #NULL!
  kErrorDiv0 = 0x07,         // #DIV/0!
  kErrorValue = 0x0F,        // #VALUE!
  kErrorRef = 0x17,          // #REF!
  kErrorName = 0x1D,         // #NAME?
  kErrorNum = 0x24,          // #NUM!
  kErrorNA = 0x2A,           // #N/A
  kErrorGettingData = 0x2B,  // #GETTING_DATA
};

// The text Excel shows for an error code; nullopt for a code that names no error.
std::optional<std::string_view> errorText(std::uint8_t code);
// The code of an error text as written in .xlsx ("#DIV/0!"); nullopt when unknown.
std::optional<std::uint8_t> errorCodeFromText(std::string_view text);

}  // namespace excel
