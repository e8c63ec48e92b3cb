#pragma once

#include <optional>
#include <string_view>

namespace excel::xlsx {

// The serial number of an ISO 8601 date, date-time or time as date cells (t="d") hold it:
// "2024-03-01", "2024-03-01T13:45:30.5", "13:45" (a time alone is a fraction of a day).
// A time-zone suffix ("Z", "+01:00") is accepted and ignored: the cell shows the clock
// time written. In the 1900 system 1900-02-29 is the day Excel counts (serial 60).
// Returns nullopt for anything else. A date before the epoch gives a negative serial,
// which no cell can hold: the caller decides. Pure: any thread.
std::optional<double> isoDateToSerial(std::string_view text, bool date1904);

}  // namespace excel::xlsx
