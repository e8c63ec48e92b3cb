#include "excel/cell_address.h"

namespace excel {

std::string columnLetters(std::uint32_t column) {
  std::string letters;
  while (column > 0) {
    const std::uint32_t rest = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rest));
    column = (column - 1) / 26;
  }
  return letters;
}

std::string cellAddress(std::uint32_t row, std::uint32_t column) {
  return columnLetters(column) + std::to_string(row);
}

std::optional<CellPosition> parseCellAddress(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '$') ++pos;
  std::uint32_t column = 0;
  const std::size_t lettersStart = pos;
  while (pos < text.size() && pos - lettersStart < 3) {
    char c = text[pos];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    ++pos;
  }
  if (pos == lettersStart || column > kMaxColumns) return std::nullopt;
  if (pos < text.size() && text[pos] == '$') ++pos;
  std::uint32_t row = 0;
  const std::size_t digitsStart = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - digitsStart < 8) {
    row = row * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
  }
  if (pos == digitsStart || pos != text.size() || row == 0 || row > kMaxRows) {
    return std::nullopt;
  }
  return CellPosition{row, column};
}

}  // namespace excel
