#include "excel/number_format_general.h"

#include <cmath>

#include "excel/number_format_decimal.h"

namespace excel::nf {
namespace {

constexpr int kWidth = 11;  // characters General shows, the minus sign not counted
constexpr int kSmallestFixedExponent = -4;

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
  const int exponentLength = (exponent >= 100 || exponent <= -100) ? 3 : 2;
  // "d." and "E+xx" take the rest of the width.
  const int decimals = kWidth - 2 - (2 + exponentLength);
  number.point = 1;
  roundTo(number, decimals);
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
  if (exponent >= kSmallestFixedExponent && exponent < kWidth) {
    const int integerDigits = number.point > 0 ? number.point : 1;
    const int decimals = kWidth - 1 - integerDigits;
    Decimal rounded = number;
    roundTo(rounded, decimals > 0 ? decimals : 0);
    if (rounded.point <= kWidth) {
      appendFixed(rounded, out);
      return;
    }
  }
  appendScientific(number, out);
}

}  // namespace excel::nf
