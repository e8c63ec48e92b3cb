#pragma once

#include <string>

#include "excel/number_format_sink.h"

namespace excel::nf {

// A non-negative number as the decimal digits Excel works with: value = 0.d1 d2 ... dn
// x 10^point, at most 15 significant digits, no leading or trailing zeros (count 0 is zero).
// A plain value: any thread.
struct Decimal {
  static constexpr int kCapacity = 24;
  char digits[kCapacity];
  int count = 0;
  int point = 0;

  // The digit `index` places after the first significant one ('0' beyond the stored ones).
  char at(int index) const { return index >= 0 && index < count ? digits[index] : '0'; }
  bool isZero() const { return count == 0; }
};

// The 15-significant-digit decimal form of `magnitude` (finite, >= 0): the double rounded
// to the nearest 15-digit decimal, as Excel stores and shows numbers, so that 1.005 is
// 1.00500000000000 and 0.1 + 0.2 is 0.3.
Decimal toDecimal(double magnitude);

// Rounds half away from zero to `decimals` digits after the decimal point (a negative
// count rounds to tens, hundreds, ...).
void roundTo(Decimal& number, int decimals);

// Appends the digits before the decimal point (nothing when the number is below 1).
void appendInteger(const Decimal& number, Sink& out);

}  // namespace excel::nf
