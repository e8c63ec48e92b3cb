#pragma once

#include <optional>
#include <string_view>

#include "excel/number_format_code.h"

namespace excel::nf {

// Parses a number format code into sections and tokens. Returns nullopt for a code that
// cannot be shown as written (an unterminated quote, an unknown [tag], more than four
// sections, digit placeholders mixed with dates or '@'); the caller then shows values as
// General. Never throws on any input. Pure function: any thread.
std::optional<CompiledCode> parseFormatCode(std::string_view code);

}  // namespace excel::nf
