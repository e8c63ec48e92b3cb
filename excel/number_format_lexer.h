#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "excel/number_format_code.h"

// The first stage of parsing a number format code: splitting it into sections of raw
// tokens. Internal to the number format parser.
namespace excel::nf {

// What the lexer recognises before a section is classified. Whether a comma groups or
// scales, whether "m" is a month or a minute, whether a '/' starts a fraction, all depend
// on the neighbours, so they are decided once the whole section has been read.
enum class Raw : std::uint8_t {
  Literal,
  Digit,
  Dot,
  Comma,
  Percent,
  Slash,
  Exponent,
  Text,
  General,
  Year,
  EraYear,
  MonthOrMinute,
  Day,
  Hour,
  Second,
  AmPm,
  AP,
  ElapsedHours,
  ElapsedMinutes,
  ElapsedSeconds,
};

struct RawToken {
  Raw kind;
  char ch = 0;               // Digit: placeholder; Exponent: the letter
  bool flag = false;         // Exponent: E+; AmPm/AP: upper case
  std::uint32_t count = 0;   // letters in a run; Slash: the fixed denominator (0: none)
  std::uint32_t offset = 0;  // Literal: text in the lexer's pool
  std::uint32_t length = 0;
};

struct RawSection {
  std::vector<RawToken> tokens;
  Compare compare = Compare::None;
  double limit = 0;
  std::string_view replacement;  // the whole section is a system date or time
  std::uint32_t lcid = 0;        // the locale id of a "[$-407]" tag (0: none)
};

// Whether a raw token is a date or time code (y, m, d, h, s, e, AM/PM, elapsed units).
bool isDateRaw(Raw kind);

// Splits a format code into at most four sections of raw tokens, keeping literal texts in
// its own pool. One object per code; one thread.
class Lexer {
 public:
  // Lexes `code` into sections (';' separates them only when `allowSections`). Returns
  // false for a malformed code: an unterminated quote or bracket, an unknown [tag], a
  // trailing backslash, more than four sections.
  bool lex(std::string_view code, bool allowSections);

  const std::vector<RawSection>& sections() const { return m_sections; }
  // The text of a Literal token.
  std::string_view text(const RawToken& token) const;

 private:
  std::size_t letter(std::string_view code, std::size_t i);
  bool bracket(std::string_view content);
  bool condition(std::string_view content);
  void push(RawToken token);
  void literal(std::string_view text);

  std::vector<RawSection> m_sections;
  std::string m_pool;
};

}  // namespace excel::nf
