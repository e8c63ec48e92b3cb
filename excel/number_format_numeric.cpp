#include "excel/number_format_numeric.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "excel/number_format_decimal.h"

namespace excel::nf {
namespace {

constexpr int kMaxDenominatorDigits = 9;
constexpr double kLargestFractional = 9007199254740992.0;  // 2^53

// Writes the integer part of `number` across the right-aligned placeholders of one field
// (integer part, whole part, numerator or exponent): the leftmost placeholder takes every
// extra digit, unused placeholders show '0', a blank ('?') or nothing ('#').
class IntegerField {
 public:
  IntegerField(const Decimal& number, int placeholders, bool grouping, Sink& out)
      : m_number(number),
        m_length(number.point > 0 ? number.point : 0),
        m_placeholders(placeholders),
        m_grouping(grouping),
        m_out(out) {}

  // Every digit at once, for a field without placeholders (".00" with 12.5 shows "12.50").
  void all() {
    for (int q = m_length - 1; q >= 0; --q) digit(q);
  }

  // Writes one placeholder; the `forcedZeros` rightmost ones show '0' whatever they are
  // (the units of an exponent or of a numerator without a whole part, every integer
  // placeholder of a scientific zero).
  void placeholder(const Token& token, int forcedZeros) {
    const int p = static_cast<int>(token.offset);
    if (p == m_placeholders - 1) {
      for (int q = m_length - 1; q > p; --q) digit(q);
    }
    if (p < m_length) {
      digit(p);
      return;
    }
    if (token.placeholder == '0' || p < forcedZeros) {
      m_out.put('0');
      m_started = true;
    } else if (token.placeholder == '?') {
      m_out.put(' ');
    }
    separator(p, token.placeholder == '?');
  }

  // Whether a digit has been written (a '0' placeholder counts, blanks do not).
  bool started() const { return m_started; }

 private:
  void digit(int q) {
    m_out.put(m_number.at(m_length - 1 - q));
    m_started = true;
    separator(q, false);
  }

  void separator(int q, bool blank) {
    if (!m_grouping || q == 0 || q % 3 != 0) return;
    if (m_started) {
      m_out.put(',');
    } else if (blank) {
      m_out.put(' ');
    }
  }

  const Decimal& m_number;
  const int m_length;
  const int m_placeholders;
  const bool m_grouping;
  Sink& m_out;
  bool m_started = false;
};

int floorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The exponent is a multiple of the integer placeholder count ("00.00E+00" shows 12345 as
// 01.23E+04, "##0.0E+0" is engineering notation); without integer placeholders the
// mantissa is below 1.
int chooseExponent(const Section& section, int exponent) {
  if (section.integerDigits == 0) return exponent + 1;
  return floorDivide(exponent, section.integerDigits) * section.integerDigits;
}

void appendDecimalPlaceholder(const Token& token, const Decimal& number, int lastShown, Sink& out) {
  const int j = static_cast<int>(token.offset);
  if (j <= lastShown) {
    out.put(number.at(number.point + j));
  } else if (token.placeholder == '0') {
    out.put('0');
  } else if (token.placeholder == '?') {
    out.put(' ');
  }
}

void appendLiteral(const Token& token, const std::string& pool, Sink& out) {
  out.put(std::string_view(pool).substr(token.offset, token.length));
}

void appendPlainNumber(const Section& s, const std::string& pool, double magnitude, bool minus,
                       Sink& out) {
  Decimal number = toDecimal(magnitude);
  if (!number.isZero()) number.point += s.decimalShift;
  int exponent = 0;
  if (s.scientific && !number.isZero()) {
    const int natural = number.point - 1;
    exponent = chooseExponent(s, natural);
    number.point -= exponent;
    roundTo(number, s.decimalDigits);
    const int rounded = number.point - 1 + exponent;
    if (!number.isZero() && rounded != natural) {
      const int again = chooseExponent(s, rounded);
      number.point += exponent - again;
      exponent = again;
    }
  } else {
    roundTo(number, s.decimalDigits);
  }
  // A number that rounds to zero shows no minus: Excel never shows "-0.00".
  if (minus && !number.isZero()) out.put('-');
  // Decimal places up to the last significant digit: '#' and '?' after it show nothing or a
  // blank, also when the number rounded to zero (0.005 with "0.#" is "0.").
  const int stored = number.isZero() ? 0 : number.count - number.point;
  const int lastShown = (stored < s.decimalDigits ? stored : s.decimalDigits) - 1;
  const int integerZeros = s.scientific && number.isZero() ? s.integerDigits : 0;

  IntegerField integer(number, s.integerDigits, s.grouping, out);
  const Decimal exponentDigits = toDecimal(exponent < 0 ? -exponent : exponent);
  IntegerField exponentField(exponentDigits, s.exponentDigits, false, out);
  char exponentSign = 0;
  for (const Token& token : s.tokens) {
    switch (token.kind) {
      case TokenKind::Literal:
        appendLiteral(token, pool, out);
        break;
      case TokenKind::Digit:
        if (token.role == DigitRole::Integer) {
          integer.placeholder(token, integerZeros);
        } else if (token.role == DigitRole::Decimal) {
          appendDecimalPlaceholder(token, number, lastShown, out);
        } else {
          // The sign goes with the exponent's digits, after any literal that follows the E
          // ("0E+\"x\"0" shows 123456 as 1Ex+5).
          if (exponentSign != 0) out.put(exponentSign);
          exponentSign = 0;
          exponentField.placeholder(token, 1);
        }
        break;
      case TokenKind::DecimalPoint:
        if (s.integerDigits == 0) integer.all();
        out.put('.');
        break;
      case TokenKind::Exponent:
        out.put(token.placeholder);
        exponentSign = exponent < 0 ? '-' : (token.plus ? '+' : 0);
        if (s.exponentDigits == 0 && exponentSign != 0) out.put(exponentSign);
        if (s.exponentDigits == 0) exponentSign = 0;
        break;
      default:
        break;
    }
  }
}

using Wide = unsigned __int128;

// The last convergent p/q of the continued fraction of x (0 <= x < 1) whose denominator is
// at most maxDenominator. This, not the closest fraction, is what Excel shows (0.7 with "?/?"
// is 2/3, not 5/7), and Excel expands the binary value in binary arithmetic, so its rounding
// errors decide some terms: 0.9 shows 8/9 and 0.03 shows 2/67 (not 1/1 and 1/33), while the
// part of 1.03 shows 1/33. The arithmetic below is the same, to give the same fractions.
void lastConvergent(double x, std::uint64_t maxDenominator, std::uint64_t& p, std::uint64_t& q) {
  std::uint64_t p0 = 1, q0 = 0, p1 = 0, q1 = 1;
  double r = x;
  while (r > 0) {
    r = 1 / r;
    const double a = std::floor(r);
    if (a > static_cast<double>((maxDenominator - q0) / q1)) break;
    const auto ai = static_cast<std::uint64_t>(a);
    const std::uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    r -= a;
  }
  p = p1;
  q = q1;
}

// The digits of an improper numerator: below 2^53 x 10^8 (24 digits) with a fixed
// denominator; with a variable one near 2^53, as a convergent's denominator never exceeds
// that of the binary part (2^52 / whole part).
Decimal wideDecimal(Wide value) {
  char reversed[40];
  int length = 0;
  for (; value != 0; value /= 10) reversed[length++] = static_cast<char>('0' + int(value % 10));
  Decimal number;
  number.point = length;
  int last = 0;  // trailing zeros are implied by `point`
  while (last < length && reversed[last] == '0') ++last;
  for (int i = length - 1; i >= last && number.count < Decimal::kCapacity; --i) {
    number.digits[number.count++] = reversed[i];
  }
  return number;
}

// A number split into whole part and fraction as a fraction section shows it.
struct Mixed {
  Decimal whole;  // the whole part (the improper numerator without a whole part)
  std::uint64_t numerator = 0;
  std::uint64_t denominator = 1;
};

// Splits the value in binary arithmetic, as Excel does (1.15 with "# ?/10" is 1 1/10: the
// part is 0.1499999...). Returns false for an improper fraction beyond the range of doubles.
bool splitFraction(const Section& s, double magnitude, Mixed& mixed) {
  const bool hasWhole = s.integerDigits > 0;
  const double value = s.decimalShift == 0 ? magnitude : magnitude * std::pow(10.0, s.decimalShift);
  mixed.denominator = s.fixedDenominator != 0 ? s.fixedDenominator : 1;
  if (!(value < kLargestFractional)) {
    // Every double from 2^53 up is an integer: no fraction. The digits come from the
    // decimal form, so that scaling by '%' cannot overflow them.
    mixed.whole = toDecimal(magnitude);
    if (!mixed.whole.isZero()) mixed.whole.point += s.decimalShift;
    roundTo(mixed.whole, 0);
    if (hasWhole || mixed.denominator == 1) return true;
    const double improper = value * static_cast<double>(mixed.denominator);
    if (!std::isfinite(improper)) return false;
    mixed.whole = toDecimal(improper);
    return true;
  }
  const double floor = std::floor(value);
  auto whole = static_cast<std::uint64_t>(floor);
  const double part = value - floor;
  if (s.fixedDenominator != 0) {
    mixed.numerator =
        static_cast<std::uint64_t>(std::floor(part * static_cast<double>(mixed.denominator) + 0.5));
  } else {
    const int digits =
        s.denominatorDigits < kMaxDenominatorDigits ? s.denominatorDigits : kMaxDenominatorDigits;
    std::uint64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    lastConvergent(part, limit - 1, mixed.numerator, mixed.denominator);
  }
  if (mixed.numerator >= mixed.denominator) {
    ++whole;
    mixed.numerator = 0;
  }
  if (hasWhole) {
    mixed.whole = toDecimal(static_cast<double>(whole));
  } else {
    // Without a whole part the integer goes into the numerator: 1.5 as "?/?" is 3/2.
    mixed.whole = wideDecimal(static_cast<Wide>(whole) * mixed.denominator + mixed.numerator);
  }
  return true;
}

// Characters (not bytes) of a UTF-8 literal: its width when it shows as blanks.
int characters(std::string_view text) {
  int count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool appendFraction(const Section& s, const std::string& pool, double magnitude, bool minus,
                    Sink& out) {
  const bool hasWhole = s.integerDigits > 0;
  Mixed mixed;
  if (!splitFraction(s, magnitude, mixed)) return false;
  // Excel keeps the minus of a negative fraction even when it shows as zero ("-0    ").
  if (minus) out.put('-');
  // A whole number with a whole part: a '0' numerator shows 0/1 ("# 0/#" with 2 is 2 0/1);
  // otherwise the fraction, with the whole part's separator, shows as blanks when a '?'
  // asks for them ("# ?/?" with 2 is "2    ") and as nothing when all are '#' or '0'.
  const bool zeroFraction = hasWhole && mixed.numerator == 0;
  const bool blankFraction = zeroFraction && !s.numeratorZero;
  const Decimal top = toDecimal(static_cast<double>(mixed.numerator));
  char bottom[24];
  const int bottomLength = static_cast<int>(
      std::to_chars(bottom, bottom + sizeof bottom, mixed.denominator).ptr - bottom);
  // '0' placeholders pad a variable denominator with zeros on the left ("?/000": 3/004).
  const int bottomZeros = s.fixedDenominator == 0 && bottomLength < s.denominatorZeros
                              ? s.denominatorZeros - bottomLength
                              : 0;

  IntegerField wholeField(mixed.whole, s.integerDigits, s.grouping, out);
  IntegerField topField(hasWhole ? top : mixed.whole, s.numeratorDigits, false, out);
  // Tokens from `middle` on, `span` of them, lie between the whole part and the end of the
  // denominator; one unsigned comparison tells whether token i is one of them.
  const std::uint32_t middle = s.fractionMiddle;
  const std::uint32_t span = hasWhole ? s.fractionEnd - middle : 0;
  const Token* const tokens = s.tokens.data();
  const auto count = static_cast<std::uint32_t>(s.tokens.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const Token& token = tokens[i];
    if (i - middle < span) {
      if (blankFraction) {
        if (s.fractionBlanks) {
          int width = 1;
          if (token.kind == TokenKind::Literal) {
            width = characters(std::string_view(pool).substr(token.offset, token.length));
          } else if (token.kind == TokenKind::FractionSlash && s.fixedDenominator != 0) {
            width += bottomLength;
          }
          out.repeat(' ', width);
        }
        continue;
      }
      // An empty whole part takes its separator with it ("#:#/#" with 0.75 is 3/4, not
      // :3/4), leaving blanks where a '?' keeps the alignment.
      if (i < s.fractionNumerator && token.kind == TokenKind::Literal && !wholeField.started()) {
        if (s.separatorBlanks) {
          out.repeat(' ', characters(std::string_view(pool).substr(token.offset, token.length)));
        }
        continue;
      }
    }
    switch (token.kind) {
      case TokenKind::Literal:
        appendLiteral(token, pool, out);
        break;
      case TokenKind::Digit:
        if (token.role == DigitRole::Integer) {
          // The units of a zero whole part show 0 beside a blank fraction, and a '?' also
          // beside 0/1 ("?:0/#" with 0 is 0:0/1, "#:0/#" is 0/1).
          const bool forced = blankFraction || (zeroFraction && token.placeholder == '?');
          wholeField.placeholder(token, forced ? 1 : 0);
        } else if (token.role == DigitRole::Numerator) {
          topField.placeholder(token, hasWhole && !zeroFraction ? 0 : 1);
        } else {
          const int j = static_cast<int>(token.offset);
          if (j < bottomZeros) {
            out.put('0');
          } else if (j - bottomZeros < bottomLength) {
            const int k = j - bottomZeros;
            out.put(bottom[k]);
            if (j == s.denominatorDigits - 1)
              out.put(std::string_view(bottom + k + 1, bottomLength - k - 1));
          } else if (token.placeholder != '#') {
            out.put(' ');
          }
        }
        break;
      case TokenKind::FractionSlash:
        out.put('/');
        if (s.fixedDenominator != 0) out.put(std::string_view(bottom, bottomLength));
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool appendNumber(const Section& section, const std::string& pool, double magnitude, bool minus,
                  Sink& out) {
  if (section.kind == SectionKind::Fraction) {
    return appendFraction(section, pool, magnitude, minus, out);
  }
  appendPlainNumber(section, pool, magnitude, minus, out);
  return true;
}

}  // namespace excel::nf
