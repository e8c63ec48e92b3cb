#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mysql {

// `name` in backticks with every backtick inside doubled: the one safe spelling of a
// database, table or column name in a statement, whatever characters the name holds.
std::string quoteIdentifier(std::string_view name);

// Appends the quoted form of `name` to `out` (no intermediate string; used in hot loops).
void appendQuotedIdentifier(std::string& out, std::string_view name);

// Appends `text` between single quotes with every single quote doubled. Under the session
// settings of mysql::Session (NO_BACKSLASH_ESCAPES, utf8mb4, statements sent with their
// length) this is complete: every byte of `text`, backslashes and NUL included, reaches
// the server unchanged.
void appendQuotedString(std::string& out, std::string_view text);
// How many bytes appendQuotedString adds for `text`.
std::size_t quotedStringSize(std::string_view text);

}  // namespace mysql
