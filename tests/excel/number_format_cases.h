#pragma once

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <string_view>
#include <vector>

#include "excel/number_format.h"

// Table rows for the number-format tests: a code, a value and the text Excel shows.
namespace number_format_cases {

struct Case {
  const char* code;
  double value;
  const char* expected;
};

struct TextCase {
  const char* code;
  const char* text;
  const char* expected;
};

inline std::string show(std::string_view code, double value) {
  std::string out;
  excel::NumberFormat::parse(code)->formatNumber(value, false, out);
  return out;
}

inline std::string showText(std::string_view code, std::string_view text) {
  std::string out;
  excel::NumberFormat::parse(code)->formatText(text, out);
  return out;
}

inline void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(show(c.code, c.value), c.expected)
        << "code [" << c.code << "] value " << std::scientific << c.value;
  }
}

}  // namespace number_format_cases
