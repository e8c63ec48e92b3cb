#include "excel/number_format_numeric.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "excel/number_format_decimal.h"

namespace excel::nf {
namespace {

constexpr int kMaxDenominatorDigits = 7;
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

  void placeholder(const Token& token, bool forceZero) {
    const int p = static_cast<int>(token.offset);
    if (p == m_placeholders - 1) {
      for (int q = m_length - 1; q > p; --q) digit(q);
    }
    if (p < m_length) {
      digit(p);
      return;
    }
    if (token.placeholder == '0' || (forceZero && p == 0)) {
      m_out.put('0');
      m_started = true;
    } else if (token.placeholder == '?') {
      m_out.put(' ');
    }
    separator(p, token.placeholder == '?');
  }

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

int chooseExponent(const Section& section, int exponent) {
  if (section.engineering) {
    return floorDivide(exponent, section.integerDigits) * section.integerDigits;
  }
  return exponent - (section.integerDigits > 0 ? section.integerDigits - 1 : -1);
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

double shifted(double magnitude, int shift) {
  return shift == 0 ? magnitude : magnitude * std::pow(10.0, shift);
}

void appendPlainNumber(const Section& s, const std::string& pool, double magnitude, Sink& out) {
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
  const int stored = number.count - number.point;
  const int lastShown = (stored < s.decimalDigits ? stored : s.decimalDigits) - 1;

  IntegerField integer(number, s.integerDigits, s.grouping, out);
  const Decimal exponentDigits = toDecimal(exponent < 0 ? -exponent : exponent);
  IntegerField exponentField(exponentDigits, s.exponentDigits, false, out);
  for (const Token& token : s.tokens) {
    switch (token.kind) {
      case TokenKind::Literal:
        appendLiteral(token, pool, out);
        break;
      case TokenKind::Digit:
        if (token.role == DigitRole::Integer) {
          integer.placeholder(token, false);
        } else if (token.role == DigitRole::Decimal) {
          appendDecimalPlaceholder(token, number, lastShown, out);
        } else {
          exponentField.placeholder(token, true);
        }
        break;
      case TokenKind::DecimalPoint:
        if (s.integerDigits == 0) integer.all();
        out.put('.');
        break;
      case TokenKind::Exponent:
        out.put(token.placeholder);
        if (exponent < 0) {
          out.put('-');
        } else if (token.plus) {
          out.put('+');
        }
        break;
      default:
        break;
    }
  }
}

// The closest fraction p/q to x (0 <= x < 1) with q <= maxDenominator, from the continued
// fraction of x: the best approximation is the last convergent within the bound or the
// largest semiconvergent after it, whichever is closer.
void closestFraction(double x, std::uint64_t maxDenominator, std::uint64_t& p, std::uint64_t& q) {
  std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(r);
    if (q1 > 0 && a > static_cast<double>((maxDenominator - q0) / q1)) {
      const std::uint64_t k = (maxDenominator - q0) / q1;
      const std::uint64_t ps = p0 + k * p1, qs = q0 + k * q1;
      const double semi = std::fabs(x - static_cast<double>(ps) / static_cast<double>(qs));
      const double last = std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1));
      if (semi < last) {
        p1 = ps;
        q1 = qs;
      }
      break;
    }
    const auto ai = static_cast<std::uint64_t>(a);
    const std::uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const double rest = r - a;
    if (rest <= 0) break;
    r = 1 / rest;
  }
  p = p1;
  q = q1;
}

bool appendFraction(const Section& s, const std::string& pool, double magnitude, Sink& out) {
  const bool hasWhole = s.integerDigits > 0;
  // Beyond 2^53 every double is an integer: the fraction is empty and the whole part is
  // taken from the decimal digits, so that scaling by '%' cannot overflow it.
  const double value = shifted(magnitude, s.decimalShift);
  const bool integral = !(value < kLargestFractional);
  const double whole = integral ? 0 : std::floor(value);
  const double part = integral ? 0 : value - whole;
  std::uint64_t numerator = 0, denominator = 1;
  if (s.fixedDenominator != 0) {
    denominator = s.fixedDenominator;
    numerator = static_cast<std::uint64_t>(std::floor(part * denominator + 0.5));
  } else {
    const int digits =
        s.denominatorDigits < kMaxDenominatorDigits ? s.denominatorDigits : kMaxDenominatorDigits;
    std::uint64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    closestFraction(part, limit - 1, numerator, denominator);
  }
  const bool carry = numerator == denominator;
  if (carry) numerator = 0;
  Decimal wholeDigits;
  if (integral) {
    wholeDigits = toDecimal(magnitude);
    if (!wholeDigits.isZero()) wholeDigits.point += s.decimalShift;
    roundTo(wholeDigits, 0);
  } else {
    wholeDigits = toDecimal(whole + (carry ? 1 : 0));
  }
  Decimal top = toDecimal(static_cast<double>(numerator));
  if (!hasWhole) {
    // Without a whole part the integer goes into the numerator: 1.5 as "?/?" is 3/2.
    const double improper =
        (integral ? value : whole + (carry ? 1 : 0)) * static_cast<double>(denominator) +
        static_cast<double>(numerator);
    if (!std::isfinite(improper)) return false;
    top = toDecimal(improper);
  }
  const bool blankFraction = hasWhole && numerator == 0;
  char bottom[24];
  const int bottomLength =
      static_cast<int>(std::to_chars(bottom, bottom + sizeof bottom, denominator).ptr - bottom);

  IntegerField wholeField(wholeDigits, s.integerDigits, s.grouping, out);
  IntegerField topField(top, s.numeratorDigits, false, out);
  for (const Token& token : s.tokens) {
    switch (token.kind) {
      case TokenKind::Literal:
        appendLiteral(token, pool, out);
        break;
      case TokenKind::Digit:
        if (token.role == DigitRole::Integer) {
          wholeField.placeholder(token, blankFraction);
        } else if (token.role == DigitRole::Numerator) {
          if (blankFraction) {
            out.put(' ');
          } else {
            topField.placeholder(token, !hasWhole);
          }
        } else {
          const int j = static_cast<int>(token.offset);
          if (blankFraction) {
            out.put(' ');
          } else if (j < bottomLength) {
            out.put(bottom[j]);
            if (j == s.denominatorDigits - 1)
              out.put(std::string_view(bottom + j + 1, bottomLength - j - 1));
          } else if (token.placeholder != '#') {
            out.put(' ');
          }
        }
        break;
      case TokenKind::FractionSlash:
        if (blankFraction) {
          out.repeat(' ', s.fixedDenominator != 0 ? bottomLength + 1 : 1);
        } else {
          out.put('/');
          if (s.fixedDenominator != 0) out.put(std::string_view(bottom, bottomLength));
        }
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool appendNumber(const Section& section, const std::string& pool, double magnitude, Sink& out) {
  if (section.kind == SectionKind::Fraction) return appendFraction(section, pool, magnitude, out);
  appendPlainNumber(section, pool, magnitude, out);
  return true;
}

}  // namespace excel::nf
