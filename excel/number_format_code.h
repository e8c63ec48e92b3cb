#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The plain structure a number format code is parsed into: up to four sections, each a list
// of tokens plus the facts the renderers need (placeholder counts, scaling, condition).
// Built once by parseFormatCode(), then only read: any thread may read it concurrently.
namespace excel::nf {

enum class TokenKind : std::uint8_t {
  Literal,         // text: pool[offset, offset + length)
  Digit,           // a digit placeholder '0', '#' or '?' (see DigitRole)
  DecimalPoint,    // the decimal point of a number section
  Exponent,        // "E+" / "E-" (letter kept in `placeholder`, `plus` set for E+)
  FractionSlash,   // the '/' of a fraction
  TextValue,       // '@'
  General,         // the word "General" inside a section
  Year2,           // y, yy
  Year4,           // yyy, yyyy, e
  Month,           // m
  Month2,          // mm
  MonthAbbr,       // mmm
  MonthName,       // mmmm
  MonthLetter,     // mmmmm
  Minute,          // m after an hour or before a second
  Minute2,         // mm after an hour or before a second
  Day,             // d
  Day2,            // dd
  DayAbbr,         // ddd
  DayName,         // dddd
  Hour,            // h
  Hour2,           // hh
  Second,          // s
  Second2,         // ss
  SubSecond,       // .0 .00 .000 (digit count in `width`)
  AmPm,            // AM/PM (always upper case, however written)
  AP,              // A/P (upper when `upper`)
  ElapsedHours,    // [h] (width = letters written)
  ElapsedMinutes,  // [m]
  ElapsedSeconds,  // [s]
};

enum class DigitRole : std::uint8_t { Integer, Decimal, ExponentDigit, Numerator, Denominator };

struct Token {
  TokenKind kind = TokenKind::Literal;
  DigitRole role = DigitRole::Integer;
  char placeholder = 0;  // '0', '#', '?' for digits; 'E' or 'e' for an exponent
  bool plus = false;     // Exponent: E+ shows '+' for positive exponents
  bool upper = false;    // AP: upper case letters
  std::uint16_t width = 0;
  // Literal: offset and length in CompiledCode::pool. Digit: the placeholder's index
  // within its role, counted from the right for Integer/Numerator/ExponentDigit and from
  // the left for Decimal/Denominator.
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

enum class SectionKind : std::uint8_t {
  Empty,     // no tokens: shows nothing
  Number,    // digit placeholders and/or literals
  Fraction,  // whole part (optional), numerator, '/', denominator
  Date,      // date and time tokens
  General,   // contains "General"
  Text,      // contains '@': used for text values
};

enum class Compare : std::uint8_t { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct Section {
  SectionKind kind = SectionKind::Empty;
  Compare compare = Compare::None;
  double limit = 0;
  std::vector<Token> tokens;

  // Number and fraction sections.
  int integerDigits = 0;   // integer (or whole-part) placeholders
  int decimalDigits = 0;   // placeholders after the decimal point
  int exponentDigits = 0;  // placeholders after E+ / E-
  int numeratorDigits = 0;
  int denominatorDigits = 0;           // placeholders of a variable denominator
  std::uint32_t fixedDenominator = 0;  // "?/8": 8; 0 when the denominator varies
  int denominatorZeros = 0;            // '0' placeholders of the denominator
  // Fractions with a whole part, as token indices: the first token after the whole part's
  // last placeholder, the first numerator placeholder, and the token after the
  // denominator. The literals between the first two are the whole part's separator.
  std::uint32_t fractionMiddle = 0;
  std::uint32_t fractionNumerator = 0;
  std::uint32_t fractionEnd = 0;
  bool separatorBlanks = false;  // a '?' in the whole part or numerator
  bool fractionBlanks = false;   // a '?' in the whole part, numerator or denominator
  bool numeratorZero = false;    // a '0' in the numerator: a zero fraction shows as 0/1
  int decimalShift = 0;                // +2 per '%', -3 per scaling comma
  bool grouping = false;               // thousands separators
  bool scientific = false;             // has an exponent ("0.00E+00")
  bool hasDigits = false;              // any digit placeholder at all

  // Date sections.
  int subSecondDigits = 0;     // the most sub-second digits any token shows (0-3)
  bool twelveHour = false;     // AM/PM or A/P present
  bool needsCalendar = false;  // y, m (month), d tokens: the value must be a valid date
  bool elapsed = false;        // [h], [m] or [s] present
  std::uint8_t names = 0;      // month and day names: calendarNames() index of the locale tag
};

struct CompiledCode {
  Section sections[4];
  int count = 0;     // sections written in the code (1-4)
  std::string pool;  // literal texts
};

}  // namespace excel::nf
