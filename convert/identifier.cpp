#include "convert/identifier.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "convert/utf8.h"

namespace convert {
namespace {

struct CaseEntry {
  char16_t from;
  char16_t to;
};

constexpr CaseEntry kLowerCase[] = {
#include "convert/identifier_case_table.inc"
};

static_assert(std::is_sorted(std::begin(kLowerCase), std::end(kLowerCase),
                             [](CaseEntry a, CaseEntry b) { return a.from < b.from; }));

char32_t serverLower(char32_t cp) {
  if (cp > 0xFFFF) return cp;
  const auto* it = std::lower_bound(std::begin(kLowerCase), std::end(kLowerCase), cp,
                                    [](CaseEntry e, char32_t v) { return e.from < v; });
  return (it != std::end(kLowerCase) && it->from == cp) ? it->to : cp;
}

// The white space the server refuses at the end of a name.
bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

ServerName adjustServerName(std::string_view name) {
  ServerName result;
  result.text.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    const char32_t cp = utf8::decode(name, pos);
    if (cp == utf8::kInvalid || cp == 0 || cp > 0xFFFF) {
      result.text += '_';
      result.adjusted = true;
    } else {
      result.text.append(name, start, pos - start);
    }
  }
  while (!result.text.empty() && isTrailingSpace(result.text.back())) {
    result.text.pop_back();
    result.adjusted = true;
  }
  if (result.text.empty()) {
    result.text.push_back('_');
    result.adjusted = true;
  }
  return result;
}

std::string identifierKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    const char32_t cp = utf8::decode(name, pos);
    if (cp == utf8::kInvalid) {
      key.append(name, start, pos - start);
    } else {
      utf8::append(key, serverLower(cp));
    }
  }
  return key;
}

}  // namespace convert
