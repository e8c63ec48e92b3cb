#pragma once

#include <string>

#include "excel/number_format_code.h"
#include "excel/number_format_sink.h"

namespace excel::nf {

// Appends the date serial `value` (1900 or 1904 system) through a Date section of a parsed
// code whose literal texts are in `pool`, after a minus sign when `minus` (a negative
// duration through an elapsed-time section) unless it shows as zero. Returns false,
// appending nothing, for a value no date or time can show (negative, or a day past
// 9999-12-31 when the section shows the calendar date); the caller then shows it as
// General. Any thread.
bool appendDateTime(const Section& section, const std::string& pool, double value, bool date1904,
                    bool minus, Sink& out);

}  // namespace excel::nf
