// Parses the input as a number format code and renders a spread of values through it in
// both date systems. The renderer must never crash, read out of bounds or overflow.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "excel/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  const auto format = excel::NumberFormat::parse(code);
  static constexpr double kValues[] = {0,
                                       -0.0,
                                       1,
                                       -1,
                                       0.5,
                                       -0.4,
                                       1.005,
                                       1234567.891,
                                       -2.5,
                                       60,
                                       61,
                                       0.99999999,
                                       45000.75,
                                       2958465.99999,
                                       2958466,
                                       1e15,
                                       -1e15,
                                       1e100,
                                       -1e-100,
                                       1e300,
                                       std::numeric_limits<double>::max(),
                                       -std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::denorm_min(),
                                       123456789012.0,
                                       0.0000123,
                                       -0.001,
                                       0.9,
                                       -1.03,
                                       -1.2,
                                       4503599627370495.5,
                                       3.14159265358979};
  std::string out;
  for (double value : kValues) {
    for (bool date1904 : {false, true}) {
      out.clear();
      format->formatNumber(value, date1904, out);
    }
  }
  out.clear();
  format->formatText("text \xE2\x82\xAC", out);
  return 0;
}
