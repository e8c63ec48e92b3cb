#include "excel/number_format_datetime.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "excel/number_format_names.h"

namespace excel::nf {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kLastSerial1900 = 2958465;  // 9999-12-31
constexpr std::int64_t kLastSerial1904 = 2957003;
constexpr double kLongestElapsed = 1e9;  // days; keeps elapsed seconds within int64

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2)),
          static_cast<int>(m), static_cast<int>(d)};
}

// Excel's 1900 system counts 1900-02-29, a day that never was, as serial 60, and shows
// serial 0 as 1900-01-00; from serial 61 on it agrees with the calendar again.
CivilDate dateOfSerial(std::int64_t serial, bool date1904) {
  static constexpr std::int64_t k1899_12_30 = daysFromCivil(1899, 12, 30);
  static constexpr std::int64_t k1899_12_31 = daysFromCivil(1899, 12, 31);
  static constexpr std::int64_t k1904_01_01 = daysFromCivil(1904, 1, 1);
  if (date1904) return civilFromDays(k1904_01_01 + serial);
  if (serial == 0) return {1900, 1, 0};
  if (serial == 60) return {1900, 2, 29};
  return civilFromDays((serial < 60 ? k1899_12_31 : k1899_12_30) + serial);
}

// 0 = Sunday. Serial 1 of the 1900 system is a Sunday in Excel, and 1904-01-01 a Friday.
int weekdayOfSerial(std::int64_t serial, bool date1904) {
  return static_cast<int>((serial + (date1904 ? 5 : 6)) % 7);
}

// The first character of a UTF-8 name ("mmmmm": J for January, Ş for Şubat).
std::string_view firstCharacter(std::string_view name) {
  const auto lead = static_cast<unsigned char>(name[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return name.substr(0, length);
}

void appendPadded(std::int64_t value, int width, Sink& out) {
  // Two-digit fields and four-digit years take the short way.
  if (value < 100 && width <= 2) {
    if (value >= 10 || width == 2) out.put(static_cast<char>('0' + value / 10));
    out.put(static_cast<char>('0' + value % 10));
    return;
  }
  if (value >= 1000 && value < 10000 && width <= 4) {
    out.put(static_cast<char>('0' + value / 1000));
    out.put(static_cast<char>('0' + value / 100 % 10));
    out.put(static_cast<char>('0' + value / 10 % 10));
    out.put(static_cast<char>('0' + value % 10));
    return;
  }
  char buffer[24];
  int length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = length; i < width; ++i) out.put('0');
  while (length > 0) out.put(buffer[--length]);
}

}  // namespace

bool appendDateTime(const Section& s, const std::string& pool, double value, bool date1904,
                    bool minus, Sink& out) {
  if (!(value >= 0) || value > kLongestElapsed) return false;
  // Excel rounds to the precision shown (whole seconds unless the code shows fractions of
  // a second) before splitting into fields, so 23:59:59.6 is the next day's 0:00:00.
  std::int64_t unitsPerSecond = 1;
  for (int i = 0; i < s.subSecondDigits; ++i) unitsPerSecond *= 10;
  const std::int64_t unitsPerDay = kSecondsPerDay * unitsPerSecond;
  double whole = std::floor(value);
  auto serial = static_cast<std::int64_t>(whole);
  auto units = static_cast<std::int64_t>(
      std::floor((value - whole) * static_cast<double>(unitsPerDay) + 0.5));
  if (units >= unitsPerDay) {
    ++serial;
    units -= unitsPerDay;
  }
  if (s.needsCalendar && serial > (date1904 ? kLastSerial1904 : kLastSerial1900)) return false;
  // A negative duration that shows as zero gets no minus, as no number in Excel shows "-0".
  if (minus && (serial != 0 || units != 0)) out.put('-');
  const CalendarNames& names = calendarNames(s.names);

  const std::int64_t fraction = units % unitsPerSecond;
  const std::int64_t secondOfDay = units / unitsPerSecond;
  const std::int64_t elapsedSeconds = serial * kSecondsPerDay + secondOfDay;
  const int hour = static_cast<int>(secondOfDay / 3600);
  CivilDate date{0, 1, 1};
  if (s.needsCalendar) date = dateOfSerial(serial, date1904);

  for (const Token& token : s.tokens) {
    switch (token.kind) {
      case TokenKind::Literal:
        out.put(std::string_view(pool).substr(token.offset, token.length));
        break;
      case TokenKind::Year2:
        appendPadded(date.year % 100, 2, out);
        break;
      case TokenKind::Year4:
        appendPadded(date.year, 4, out);
        break;
      case TokenKind::Month:
      case TokenKind::Month2:
        appendPadded(date.month, token.kind == TokenKind::Month ? 1 : 2, out);
        break;
      case TokenKind::MonthAbbr:
        out.put(names.monthAbbr[date.month - 1]);
        break;
      case TokenKind::MonthName:
        out.put(names.months[date.month - 1]);
        break;
      case TokenKind::MonthLetter:
        out.put(firstCharacter(names.months[date.month - 1]));
        break;
      case TokenKind::Day:
      case TokenKind::Day2:
        appendPadded(date.day, token.kind == TokenKind::Day ? 1 : 2, out);
        break;
      case TokenKind::DayAbbr:
        out.put(names.dayAbbr[weekdayOfSerial(serial, date1904)]);
        break;
      case TokenKind::DayName:
        out.put(names.days[weekdayOfSerial(serial, date1904)]);
        break;
      case TokenKind::Hour:
      case TokenKind::Hour2: {
        int shown = hour;
        if (s.twelveHour) shown = hour % 12 == 0 ? 12 : hour % 12;
        appendPadded(shown, token.kind == TokenKind::Hour ? 1 : 2, out);
        break;
      }
      case TokenKind::Minute:
      case TokenKind::Minute2:
        appendPadded(secondOfDay / 60 % 60, token.kind == TokenKind::Minute ? 1 : 2, out);
        break;
      case TokenKind::Second:
      case TokenKind::Second2:
        appendPadded(secondOfDay % 60, token.kind == TokenKind::Second ? 1 : 2, out);
        break;
      case TokenKind::SubSecond: {
        out.put('.');
        std::int64_t divisor = unitsPerSecond;
        for (int i = 0; i < token.width; ++i) {
          divisor /= 10;
          out.put(static_cast<char>('0' + fraction / divisor % 10));
        }
        break;
      }
      case TokenKind::AmPm:
        out.put(hour < 12 ? "AM" : "PM");
        break;
      case TokenKind::AP:
        out.put(hour < 12 ? (token.upper ? 'A' : 'a') : (token.upper ? 'P' : 'p'));
        break;
      case TokenKind::ElapsedHours:
        appendPadded(elapsedSeconds / 3600, token.width, out);
        break;
      case TokenKind::ElapsedMinutes:
        appendPadded(elapsedSeconds / 60, token.width, out);
        break;
      case TokenKind::ElapsedSeconds:
        appendPadded(elapsedSeconds, token.width, out);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace excel::nf
