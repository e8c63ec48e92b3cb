#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace excel {

inline constexpr std::uint32_t kMaxRows = 1048576;   // rows 1 .. 1,048,576
inline constexpr std::uint32_t kMaxColumns = 16384;  // columns A .. XFD

// A cell position, 1-based.
struct CellPosition {
  std::uint32_t row = 1;
  std::uint32_t column = 1;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// The spreadsheet's own column name: A..Z, AA..ZZ, AAA.. (1 -> "A", 27 -> "AA").
std::string columnLetters(std::uint32_t column);
// "B7" for row 7, column 2.
std::string cellAddress(std::uint32_t row, std::uint32_t column);
// Parses "B7", "b7" or "$B$7" within the sheet's limits; nullopt for anything else.
std::optional<CellPosition> parseCellAddress(std::string_view text);

}  // namespace excel
