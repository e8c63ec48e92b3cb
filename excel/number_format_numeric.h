#pragma once

#include <string>

#include "excel/number_format_code.h"
#include "excel/number_format_sink.h"

namespace excel::nf {

// Appends `magnitude` (>= 0, finite) through a Number or Fraction section of a parsed code
// whose literal texts are in `pool`, after a minus sign when `minus` (the section's automatic
// minus of a negative value) unless the number shows as zero (fractions keep it, as Excel).
// Returns false, possibly after appending part of the text, when the value is too large for the
// section (an improper fraction beyond the range of doubles); the caller then removes
// what was appended and shows General. Any thread.
bool appendNumber(const Section& section, const std::string& pool, double magnitude, bool minus,
                  Sink& out);

}  // namespace excel::nf
