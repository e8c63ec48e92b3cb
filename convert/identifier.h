#pragma once

#include <string>
#include <string_view>

namespace convert {

// A table or column name as it will be sent to the server, and whether it differs from
// the text it was made from because the server could not hold that text.
struct ServerName {
  std::string text;
  bool adjusted = false;
};

// Makes `name` a name the server accepts without losing the rest of it: every character
// the server cannot hold in a name (outside the Basic Multilingual Plane, such as emoji,
// NUL, or a malformed UTF-8 byte) becomes "_", and trailing white space is dropped. A name
// left empty becomes "_". Letter case and every other character are kept.
ServerName adjustServerName(std::string_view name);

// The key under which the server compares column names: two names are the same column
// exactly when their keys are equal (letter case ignored with the server's own map,
// accents significant). `name` should already be adjusted.
std::string identifierKey(std::string_view name);

}  // namespace convert
