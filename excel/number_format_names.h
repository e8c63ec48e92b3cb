#pragma once

#include <cstdint>
#include <string_view>

namespace excel::nf {

// Month and day names in one language, UTF-8, as Windows (and so Excel) shows them.
struct CalendarNames {
  std::string_view months[12];     // mmmm: January ...
  std::string_view monthAbbr[12];  // mmm: Jan ...
  std::string_view days[7];        // dddd, from Sunday
  std::string_view dayAbbr[7];     // ddd
};

// The index of the names for a Windows locale id (the LCID of a "[$-407]" tag), chosen by
// the id's primary language (its low 10 bits), so that regional variants (0807, 0C07)
// share their language's names; 0 (English) for a language without names here.
std::uint8_t calendarNamesFor(std::uint32_t lcid);

// The names at an index calendarNamesFor() returned. Static tables: any thread.
const CalendarNames& calendarNames(std::uint8_t index);

}  // namespace excel::nf
