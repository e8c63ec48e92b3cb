#include <array>
#include <string_view>

#include "excel/number_format.h"

namespace excel {
namespace {

// en-US codes of the built-in formats. Ids 27-36 and 50-58 are East Asian date and time
// formats (era dates, year-month, month-day, hour-minute with CJK unit characters), 59-81
// Thai ones (Thai digits, Buddhist years); en-US has no code of its own for them, so they
// show the nearest en-US format, which keeps every field the original shows. Their dates
// and times follow the Japanese meaning of each id, as the older ids already do: 32 and 33
// are times, the other East Asian ids dates. Ids 23-26 and 63-66 name no format and show
// General.
constexpr std::array<std::string_view, 82> kBuiltinCodes = {
    "General",                                                               // 0
    "0",                                                                     // 1
    "0.00",                                                                  // 2
    "#,##0",                                                                 // 3
    "#,##0.00",                                                              // 4
    "$#,##0_);($#,##0)",                                                     // 5
    "$#,##0_);[Red]($#,##0)",                                                // 6
    "$#,##0.00_);($#,##0.00)",                                               // 7
    "$#,##0.00_);[Red]($#,##0.00)",                                          // 8
    "0%",                                                                    // 9
    "0.00%",                                                                 // 10
    "0.00E+00",                                                              // 11
    "# ?/?",                                                                 // 12
    "# ?\?/?\?",                                                             // 13
    "m/d/yyyy",                                                              // 14
    "d-mmm-yy",                                                              // 15
    "d-mmm",                                                                 // 16
    "mmm-yy",                                                                // 17
    "h:mm AM/PM",                                                            // 18
    "h:mm:ss AM/PM",                                                         // 19
    "h:mm",                                                                  // 20
    "h:mm:ss",                                                               // 21
    "m/d/yyyy h:mm",                                                         // 22
    "General",                                                               // 23
    "General",                                                               // 24
    "General",                                                               // 25
    "General",                                                               // 26
    "m/d/yyyy",                                                              // 27
    "m/d/yyyy",                                                              // 28
    "m/d/yyyy",                                                              // 29
    "m/d/yyyy",                                                              // 30
    "m/d/yyyy",                                                              // 31
    "h:mm:ss",                                                               // 32
    "h:mm:ss",                                                               // 33
    "m/d/yyyy",                                                              // 34
    "m/d/yyyy",                                                              // 35
    "m/d/yyyy",                                                              // 36
    "#,##0_);(#,##0)",                                                       // 37
    "#,##0_);[Red](#,##0)",                                                  // 38
    "#,##0.00_);(#,##0.00)",                                                 // 39
    "#,##0.00_);[Red](#,##0.00)",                                            // 40
    "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",                         // 41
    "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",          // 42
    "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",                 // 43
    "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",  // 44
    "mm:ss",                                                                 // 45
    "[h]:mm:ss",                                                             // 46
    "mm:ss.0",                                                               // 47
    "##0.0E+0",                                                              // 48
    "@",                                                                     // 49
    "m/d/yyyy",                                                              // 50
    "m/d/yyyy",                                                              // 51
    "m/d/yyyy",                                                              // 52
    "m/d/yyyy",                                                              // 53
    "m/d/yyyy",                                                              // 54
    "m/d/yyyy",                                                              // 55
    "m/d/yyyy",                                                              // 56
    "m/d/yyyy",                                                              // 57
    "m/d/yyyy",                                                              // 58
    "0",                                                                     // 59
    "0.00",                                                                  // 60
    "#,##0",                                                                 // 61
    "#,##0.00",                                                              // 62
    "General",                                                               // 63
    "General",                                                               // 64
    "General",                                                               // 65
    "General",                                                               // 66
    "0%",                                                                    // 67
    "0.00%",                                                                 // 68
    "# ?/?",                                                                 // 69
    "# ?\?/?\?",                                                             // 70
    "m/d/yyyy",                                                              // 71
    "d-mmm-yy",                                                              // 72
    "d-mmm",                                                                 // 73
    "mmm-yy",                                                                // 74
    "h:mm",                                                                  // 75
    "h:mm:ss",                                                               // 76
    "m/d/yyyy h:mm",                                                         // 77
    "mm:ss",                                                                 // 78
    "[h]:mm:ss",                                                             // 79
    "mm:ss.0",                                                               // 80
    "m/d/yyyy",                                                              // 81
};

}  // namespace

std::string_view builtinFormatCode(std::uint32_t id) {
  return id < kBuiltinCodes.size() ? kBuiltinCodes[id] : std::string_view();
}

}  // namespace excel
