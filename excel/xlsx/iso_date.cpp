#include "excel/xlsx/iso_date.h"

#include <charconv>
#include <cstdint>

namespace excel::xlsx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at text[pos].
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// hh:mm[:ss[.fff]] at text[pos] as a fraction of a day (1.0 for 24:00:00).
std::optional<double> timeOfDay(std::string_view text, std::size_t& pos) {
  int hour = 0;
  int minute = 0;
  if (!digits(text, pos, 2, hour) || !expect(text, pos, ':') || !digits(text, pos, 2, minute)) {
    return std::nullopt;
  }
  double seconds = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    int whole = 0;
    if (!digits(text, pos, 2, whole)) return std::nullopt;
    seconds = whole;
    if (pos < text.size() && text[pos] == '.') {
      const std::size_t start = pos;
      ++pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
      if (pos == start + 1) return std::nullopt;
      double fraction = 0;
      const auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, fraction);
      if (error != std::errc() || end != text.data() + pos) return std::nullopt;
      seconds += fraction;
    }
  }
  if (minute > 59 || seconds >= 60) return std::nullopt;
  if (hour > 24 || (hour == 24 && (minute != 0 || seconds != 0))) return std::nullopt;
  return (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
}

bool timeZone(std::string_view text, std::size_t& pos) {
  if (pos == text.size()) return true;
  if (text[pos] == 'Z') return ++pos == text.size();
  if (text[pos] != '+' && text[pos] != '-') return false;
  ++pos;
  int hours = 0;
  int minutes = 0;
  return digits(text, pos, 2, hours) && expect(text, pos, ':') && digits(text, pos, 2, minutes) &&
         hours <= 14 && minutes <= 59 && pos == text.size();
}

}  // namespace

std::optional<double> isoDateToSerial(std::string_view text, bool date1904) {
  std::size_t pos = 0;
  if (text.size() >= 3 && text[2] == ':') {
    const auto time = timeOfDay(text, pos);
    if (!time || !timeZone(text, pos)) return std::nullopt;
    return *time;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  if (!digits(text, pos, 4, year) || !expect(text, pos, '-') || !digits(text, pos, 2, month) ||
      !expect(text, pos, '-') || !digits(text, pos, 2, day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool excelLeapDay = !date1904 && year == 1900 && month == 2 && day == 29;
  if (!excelLeapDay &&
      static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month))) {
    return std::nullopt;
  }
  double time = 0;
  if (pos < text.size() && text[pos] == 'T') {
    ++pos;
    const auto parsed = timeOfDay(text, pos);
    if (!parsed) return std::nullopt;
    time = *parsed;
  }
  if (!timeZone(text, pos)) return std::nullopt;

  double serial;
  if (excelLeapDay) {
    serial = 60;
  } else if (date1904) {
    serial = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        daysFromCivil(1904, 1, 1));
  } else {
    // Excel counts a 29 February 1900 that never was, so days before March 1900 are one
    // lower than their distance from 1899-12-30.
    std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        daysFromCivil(1899, 12, 30);
    if (days < 61) --days;
    serial = static_cast<double>(days);
  }
  return serial + time;
}

}  // namespace excel::xlsx
