#include "excel/number_format_decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace excel::nf {
namespace {

constexpr int kSignificant = 15;

void stripTrailingZeros(Decimal& number) {
  while (number.count > 0 && number.digits[number.count - 1] == '0') --number.count;
}

// Parses what to_chars writes in scientific form: d[.ddd]e[+-]xx.
void readScientific(const char* begin, const char* end, Decimal& number) {
  number.count = 0;
  const char* p = begin;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.' && number.count < Decimal::kCapacity) number.digits[number.count++] = *p;
  }
  int exponent = 0;
  bool negative = false;
  if (p != end) ++p;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
  number.point = (negative ? -exponent : exponent) + 1;
}

// Adds one unit in the last kept place (count digits kept); a carry out of the first digit
// becomes a new leading 1.
void incrementLast(Decimal& number) {
  int i = number.count - 1;
  while (i >= 0 && number.digits[i] == '9') {
    number.digits[i] = '0';
    --i;
  }
  if (i >= 0) {
    ++number.digits[i];
  } else {
    number.digits[0] = '1';
    number.count = 1;
    ++number.point;
  }
}

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void fromInteger(std::uint64_t value, int point, Decimal& number) {
  const auto result = std::to_chars(number.digits, number.digits + Decimal::kCapacity, value);
  number.count = static_cast<int>(result.ptr - number.digits);
  number.point = point + number.count;
  stripTrailingZeros(number);
}

// The value range where magnitude x 10^k, with 10^k exact (k <= 22), lands below 10^15.
// There the 15-digit form is N / 10^k for N the exact product magnitude x 10^k rounded to an
// integer, and the exact product is known without wide arithmetic: fma gives the rounding
// error r of the double product p, so the product is p + r with |r| at most half a unit in
// the last place of p (at most 1/16 below 10^15). Returns false when the digit count guess
// was off or the product lies exactly halfway; the caller then takes the slow path.
bool fastDecimal(double magnitude, Decimal& number) {
  if (magnitude < 1e-7 || magnitude >= 1e15) return false;
  int exponent = 0;  // floor(log10(magnitude)), checked below through the digit count of N
  if (magnitude >= 1) {
    while (exponent < 14 && magnitude >= kPowers[exponent + 1]) ++exponent;
  } else {
    exponent = -1;
    while (exponent > -7 && magnitude * kPowers[-exponent] < 1) --exponent;
  }
  const int scale = 14 - exponent;
  const double product = magnitude * kPowers[scale];
  const double error = std::fma(magnitude, kPowers[scale], -product);
  const double whole = std::floor(product);
  const double fraction = product - whole;
  // Only an exact half needs the error's sign: any other fraction of p is at least a unit in
  // the last place away from 0.5, more than |r|.
  if (fraction == 0.5 && error == 0) return false;
  const double rounded = (fraction > 0.5 || (fraction == 0.5 && error > 0)) ? whole + 1 : whole;
  if (rounded < kPowers[14] || rounded > kPowers[15]) return false;
  fromInteger(static_cast<std::uint64_t>(rounded), -scale, number);
  return true;
}

}  // namespace

Decimal toDecimal(double magnitude) {
  Decimal number;
  if (magnitude == 0 || !std::isfinite(magnitude)) return number;
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
    fromInteger(static_cast<std::uint64_t>(magnitude), 0, number);
    return number;
  }
  if (fastDecimal(magnitude, number)) return number;
  // The shortest round-trip digits are the correctly rounded 15-digit form whenever they
  // have at most 15 digits; with 16 or 17 they round to it the same way, except when they
  // end exactly on the half, where only the exact binary value decides. Subnormal numbers
  // carry too few bits for that reasoning and always take the exact conversion.
  char buffer[40];
  auto result =
      magnitude < std::numeric_limits<double>::min()
          ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                          kSignificant - 1)
          : std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  readScientific(buffer, result.ptr, number);
  if (number.count > kSignificant) {
    if (number.count == kSignificant + 1 && number.digits[kSignificant] == '5') {
      result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                             std::chars_format::scientific, kSignificant - 1);
      readScientific(buffer, result.ptr, number);
    } else {
      const bool up = number.digits[kSignificant] >= '5';
      number.count = kSignificant;
      if (up) incrementLast(number);
    }
  }
  stripTrailingZeros(number);
  return number;
}

void roundTo(Decimal& number, int decimals) {
  const int keep = number.point + decimals;
  if (keep >= number.count) return;
  if (keep < 0) {
    number.count = 0;
    return;
  }
  const bool up = number.digits[keep] >= '5';
  if (keep == 0) {
    if (up) {
      number.digits[0] = '1';
      number.count = 1;
      number.point += 1;
    } else {
      number.count = 0;
    }
    return;
  }
  number.count = keep;
  if (up) incrementLast(number);
  stripTrailingZeros(number);
}

void appendInteger(const Decimal& number, Sink& out) {
  for (int i = 0; i < number.point; ++i) out.put(number.at(i));
}

}  // namespace excel::nf
