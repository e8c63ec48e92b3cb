#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the engine. Texts are UTF-8 everywhere in Quarrix.
namespace utf8 {

// Returned by decode() for a malformed sequence (which then advances one byte).
inline constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point that starts at text[pos] and moves pos past it. Overlong forms,
// surrogates and values above U+10FFFF are malformed. Requires pos < text.size().
char32_t decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a valid code point.
void append(std::string& out, char32_t codePoint);

// Number of characters, as the server counts them for Varchar lengths (every byte that
// does not continue a sequence starts one).
std::size_t characterCount(std::string_view text);

}  // namespace utf8
