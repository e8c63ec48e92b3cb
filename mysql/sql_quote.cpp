#include "mysql/sql_quote.h"

#include <algorithm>

namespace mysql {
namespace {

void appendDoubling(std::string& out, std::string_view text, char quote) {
  out += quote;
  std::size_t start = 0;
  for (std::size_t pos = text.find(quote); pos != std::string_view::npos;
       pos = text.find(quote, pos + 1)) {
    out.append(text, start, pos + 1 - start);
    out += quote;
    start = pos + 1;
  }
  out.append(text, start);
  out += quote;
}

}  // namespace

std::string quoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  appendQuotedIdentifier(out, name);
  return out;
}

void appendQuotedIdentifier(std::string& out, std::string_view name) {
  appendDoubling(out, name, '`');
}

void appendQuotedString(std::string& out, std::string_view text) {
  appendDoubling(out, text, '\'');
}

std::size_t quotedStringSize(std::string_view text) {
  return text.size() + 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\''));
}

}  // namespace mysql
