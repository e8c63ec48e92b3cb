#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers for the values found in package XML. Pure functions: any thread.
namespace excel::xlsx {

inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `text` without leading and trailing XML white space (space, tab, CR, LF).
std::string_view trimXmlSpace(std::string_view text);

// Decodes, in place, the escapes with which package strings carry characters that XML
// cannot: "_xHHHH_" is the UTF-16 code unit HHHH ("_x000D_" a carriage return, "_x005F_" an
// underscore, so "_x005F_x0041_" reads "_x0041_"). A surrogate pair written as two
// escapes becomes one character; a lone surrogate becomes U+FFFD. Text without "_x" is
// left untouched at the cost of one search.
void decodeEscapes(std::string& text);

// xsd:boolean: "1"/"true" or "0"/"false", white space around allowed; nullopt otherwise.
std::optional<bool> parseXmlBoolean(std::string_view text);

// A decimal number of at most nine digits (white space around allowed); nullopt otherwise.
std::optional<std::uint32_t> parseSmallUnsigned(std::string_view text);

}  // namespace excel::xlsx
