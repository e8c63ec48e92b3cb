#include "convert/request_check.h"

#include "convert/sql_text.h"
#include "convert/utf8.h"

namespace convert {
namespace {

constexpr std::size_t kLongestDatabaseName = 64;
// The characters a database name may not hold (a dot before a digit and "//" are covered by
// the single characters).
constexpr std::string_view kRefusedCharacters = "*.,?><:|/";

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::string> checkDatabaseName(std::string& name) {
  std::size_t start = 0;
  while (start < name.size() && isWhiteSpace(name[start])) ++start;
  name.erase(0, start);

  const std::string_view trimmed = trimmedText(name);
  if (utf8::characterCount(trimmed) > kLongestDatabaseName) {
    return std::string(kNameTooLongMessage);
  }
  if (trimmed.find_first_of(kRefusedCharacters) != std::string_view::npos) {
    return std::string(kNameCharactersMessage);
  }
  if (name.empty()) return std::string(kNameEmptyMessage);
  return std::nullopt;
}

}  // namespace convert
