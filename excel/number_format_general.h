#pragma once

#include <string>

#include "excel/number_format_sink.h"

namespace excel::nf {

// Appends `value` as Excel's General format shows it in a wide enough column: at most 11
// characters besides the minus sign, integers of up to 11 digits in full, otherwise rounded
// to fit; scientific notation with six significant digits from 1E+11 up, and below 1E-04
// for a number whose digits do not all fit (1.23457E-05, but 0.00001); trailing zeros dropped.
// The rule in full is in number_format_notes.md. Any thread.
void appendGeneral(double value, Sink& out);

}  // namespace excel::nf
