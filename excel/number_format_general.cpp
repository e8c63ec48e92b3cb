#include "excel/number_format_general.h"

#include <cmath>

#include "excel/number_format_decimal.h"

namespace excel::nf {
namespace {

constexpr int kWidth = 11;  // characters General shows, the minus sign not counted
// From 10^-4 up, the decimal form rounded to the width shows at least the six significant
// digits the scientific form would; below, only a number whose digits all fit is decimal.
constexpr int kSmallestRoundedExponent = -4;
constexpr int kScientificDecimals = 5;  // "1.23457E+11": six significant digits

void appendFixed(const Decimal& number, Sink& out) {
  if (number.point <= 0) {
    out.put('0');
  } else {
    appendInteger(number, out);
  }
  if (number.count > number.point) {
    out.put('.');
    for (int i = number.point < 0 ? number.point : 0; i < 0; ++i) out.put('0');
    for (int i = number.point > 0 ? number.point : 0; i < number.count; ++i) {
      out.put(number.digits[i]);
    }
  }
}

void appendScientific(Decimal number, Sink& out) {
  int exponent = number.point - 1;
  number.point = 1;
  roundTo(number, kScientificDecimals);
  if (number.point == 2) {
    number.point = 1;
    ++exponent;
  }
  appendFixed(number, out);
  out.put('E');
  out.put(exponent < 0 ? '-' : '+');
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) out.put(static_cast<char>('0' + magnitude / 100));
  out.put(static_cast<char>('0' + magnitude / 10 % 10));
  out.put(static_cast<char>('0' + magnitude % 10));
}

}  // namespace

void appendGeneral(double value, Sink& out) {
  if (!std::isfinite(value)) {
    out.put("#NUM!");
    return;
  }
  if (value == 0) {
    out.put('0');
    return;
  }
  if (value < 0) {
    out.put('-');
    value = -value;
  }
  const Decimal number = toDecimal(value);
  const int exponent = number.point - 1;
  if (exponent >= kSmallestRoundedExponent && exponent < kWidth) {
    const int integerDigits = number.point > 0 ? number.point : 1;
    const int decimals = kWidth - 1 - integerDigits;
    Decimal rounded = number;
    roundTo(rounded, decimals > 0 ? decimals : 0);
    if (rounded.point <= kWidth) {
      appendFixed(rounded, out);
      return;
    }
  } else if (exponent < kSmallestRoundedExponent && number.count <= kWidth - 1 + exponent) {
    // "0.", the zeros after the point and every digit: 0.0000001, 0.000012345.
    appendFixed(number, out);
    return;
  }
  appendScientific(number, out);
}

}  // namespace excel::nf
