#include "excel/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "excel/number_format_decimal.h"
#include "number_format_cases.h"

// Displayed texts of numbers and texts through number format codes, as Excel (en-US) shows
// them in a column wide enough for the text. Dates and times are in
// number_format_date_test.cpp.

namespace {

using namespace number_format_cases;

TEST(NumberFormatGeneral, ElevenCharactersThenScientific) {
  expectAll({
      {"General", 0, "0"},
      {"General", -0.0, "0"},
      {"General", 1, "1"},
      {"General", -1, "-1"},
      {"General", 0.5, "0.5"},
      {"General", 123.456, "123.456"},
      {"General", 1234567.891, "1234567.891"},
      {"General", 45000.75, "45000.75"},
      {"General", 10000000000, "10000000000"},
      {"General", 12345678901, "12345678901"},
      {"General", 99999999999, "99999999999"},
      {"General", -12345678901, "-12345678901"},
      {"General", 123456789012, "1.23457E+11"},
      {"General", -123456789012, "-1.23457E+11"},
      {"General", 100000000000, "1E+11"},
      {"General", 99999999999.5, "1E+11"},
      {"General", 12345678901.4, "12345678901"},
      {"General", 1234567890.5, "1234567891"},
      {"General", 12345.6789012345, "12345.6789"},
      {"General", 3.14159265358979, "3.141592654"},
      {"General", 1.0 / 3, "0.333333333"},
      {"General", 2.0 / 3, "0.666666667"},
      {"General", -1.0 / 3, "-0.333333333"},
      {"General", 0.1 + 0.2, "0.3"},
      {"General", 1.005, "1.005"},
      {"General", 9.99999999999, "10"},
      {"General", 0.99999999999, "1"},
      {"General", 12345678901234567890.0, "1.23457E+19"},
      {"General", 1e15, "1E+15"},
      {"General", 1e100, "1E+100"},
      {"General", 1.23456789e100, "1.23457E+100"},
      {"General", 9.999999e99, "1E+100"},
      {"General", std::numeric_limits<double>::max(), "1.79769E+308"},
      {"General", -std::numeric_limits<double>::max(), "-1.79769E+308"},
      {"General", std::numeric_limits<double>::min(), "2.22507E-308"},
  });
}

TEST(NumberFormatGeneral, SmallNumbersDecimalWhileTheirDigitsFit) {
  // Below 10^-4 a number is decimal when all its digits fit in the 11 characters, else
  // scientific with six significant digits. The minus sign is not counted: Excel shows
  // -1/201 as -0.004975124 (the General column of 54686_fraction_formats).
  expectAll({
      {"General", 4051.0 / 8750153, "0.000462963"},
      {"General", -1.0 / 201, "-0.004975124"},
      {"General", 0.0000001, "0.0000001"},
      {"General", -0.00003, "-0.00003"},
      {"General", 0.000000001, "0.000000001"},
      {"General", 0.0000000001, "1E-10"},
      {"General", 0.000012345, "0.000012345"},
      {"General", 0.0000123456, "1.23456E-05"},
      {"General", 0.1, "0.1"},
      {"General", 0.0001, "0.0001"},
      {"General", 0.00012345678, "0.000123457"},
      {"General", -0.00012345678, "-0.000123457"},
      {"General", 0.000099999, "0.000099999"},
      {"General", 0.00001, "0.00001"},
      {"General", 0.0000123, "0.0000123"},
      {"General", 0.0000123456789, "1.23457E-05"},
      {"General", 1.5e-10, "1.5E-10"},
      {"General", -1e-100, "-1E-100"},
      {"General", 1.23456789e-100, "1.23457E-100"},
      {"General", std::numeric_limits<double>::denorm_min(), "4.94066E-324"},
  });
}

// The reference: the double's exact value correctly rounded to 15 significant digits.
std::string reference15(double value) {
  char buffer[40];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
  std::string digits;
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits.push_back(*p);
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  return digits + "e" + std::to_string(exponent + 1);
}

std::string decimalText(const excel::nf::Decimal& number) {
  return std::string(number.digits, number.count) + "e" + std::to_string(number.point);
}

TEST(NumberFormatRounding, DecimalFormIsTheCorrectlyRoundedFifteenDigits) {
  // The fast paths (integers, few decimals, shortest digits) must agree with the exact
  // conversion for every kind of value a sheet holds.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<double> values = {0.1,
                                0.3,
                                1.005,
                                2.675,
                                1e15 - 1,
                                1e15 + 5,
                                1e-7,
                                9.999999999999999e14,
                                1000000000000005.0,
                                0.1 + 0.2,
                                123456.789,
                                5e-324,
                                1e308};
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t r = next();
    values.push_back(static_cast<double>(r % 100000000) / 100.0);
    values.push_back(static_cast<double>(r % 1000000) / 1000000.0);
    values.push_back(static_cast<double>(r >> 11) * std::ldexp(1.0, -53) *
                     std::pow(10.0, static_cast<int>(r % 40) - 20));
    double bits;
    const std::uint64_t finite = (r & 0x7FEFFFFFFFFFFFFFu);
    std::memcpy(&bits, &finite, sizeof bits);
    values.push_back(bits);
  }
  for (double value : values) {
    if (value == 0) continue;
    ASSERT_EQ(decimalText(excel::nf::toDecimal(value)), reference15(value)) << value;
  }
}

TEST(NumberFormatRounding, HalfAwayFromZeroOnFifteenDigits) {
  expectAll({
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.5, "1"},
      {"0", 0.4, "0"},
      {"0", -0.4, "0"},
      {"0.0", -0.04, "0.0"},
      {"0.00", 1.005, "1.01"},
      {"0.00", -1.005, "-1.01"},
      {"0.00", 2.675, "2.68"},
      {"0.00", 1.015, "1.02"},
      {"0.00", 8.345, "8.35"},
      {"0.00", 0.125, "0.13"},
      {"0.000", 0.0005, "0.001"},
      {"0.000", 0.00049, "0.000"},
      {"#,##0", 999.5, "1,000"},
      {"0.00", 0.1 + 0.2, "0.30"},
      {"0.000000000000000000", 0.1, "0.100000000000000000"},
      {"0", 1e20, "100000000000000000000"},
      {"0", 123456789012345678.0, "123456789012346000"},
  });
}

TEST(NumberFormatPlaceholders, ZeroHashQuestionAndDecimalPoint) {
  expectAll({
      {"0", 0, "0"},
      {"#", 0, ""},
      {"#,###", 0, ""},
      {"#.##", 0.5, ".5"},
      {"#.##", 5, "5."},
      {"0.#", 1, "1."},
      {"0.0#", 1, "1.0"},
      {"0.0#", 1.25, "1.25"},
      {"0.0#", 1.256, "1.26"},
      {".00", 12.5, "12.50"},
      {".00", 0.5, ".50"},
      {"000", 5, "005"},
      {"00000", 123456, "123456"},
      {"???", 5, "  5"},
      {"??.??", 1.5, " 1.5 "},
      {"0.00", 0, "0.00"},
      {"0.00", -0.001, "0.00"},
      {"000-00-0000", 123456789, "123-45-6789"},
      {"(###) ###-####", 5551234567, "(555) 123-4567"},
  });
}

TEST(NumberFormatPlaceholders, OptionalDecimalsShowNoInsignificantZero) {
  expectAll({
      {"0.#", 0.005, "0."},
      {"#.##", 0.0049, "."},
      {"??.??", 0.0049, "  .  "},
      {"0.0?", 0.0049, "0.0 "},
      {"0.##", 0, "0."},
      {"#.#?", 0.001, ". "},
      {"0.0#", 0.04, "0.04"},
  });
}

TEST(NumberFormatPlaceholders, NegativeRoundedToZeroShowsNoMinus) {
  expectAll({
      {"0.00", -0.001, "0.00"},
      {"$0.00", -0.001, "$0.00"},
      {"#,##0,", -0.001, "0"},
      {"#,##0,", -499, "0"},
      {"#,##0,", -500, "-1"},
      {"0%", -0.00001, "0%"},
      {"0.00", -0.005, "-0.01"},
      {"[<1]0.00;0", -0.001, "0.00"},
      {"0.00;(0.00)", -0.001, "(0.00)"},
      {"0.00E+00", -0.001, "-1.00E-03"},
  });
}

TEST(NumberFormatPlaceholders, ExamplesFromExcelsHelpOnFormatCodes) {
  expectAll({
      {"####.#", 1234.59, "1234.6"},
      {"#.000", 8.9, "8.900"},
      {"0.#", 0.631, "0.6"},
      {"#.0#", 12, "12.0"},
      {"#.0#", 1234.568, "1234.57"},
      {"???.???", 44.398, " 44.398"},
      {"???.???", 102.65, "102.65 "},
      {"???.???", 2.8, "  2.8  "},
      {"# ??\?/???", 5.25, "5   1/4  "},
      {"# ??\?/???", 5.3, "5   3/10 "},
      {"#,###", 12000, "12,000"},
      {"#,", 12000, "12"},
      {"0.0,,", 12200000, "12.2"},
  });
}

TEST(NumberFormatPlaceholders, ThousandsSeparatorsAndScaling) {
  expectAll({
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 123, "123"},
      {"#,##0", 1000, "1,000"},
      {"#,##0", 0, "0"},
      {"#,##0", -1234567, "-1,234,567"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0.00", 1e15, "1,000,000,000,000,000.00"},
      {"0,000", 5, "0,005"},
      {"#,#", 1234567, "1,234,567"},
      {"0,", 1234567, "1235"},
      {"0,", 499, "0"},
      {"0,", 500, "1"},
      {"#,##0,", 1234567, "1,235"},
      {"0.0,,", 1234567, "1.2"},
      {"0.0,,\"M\"", 1234567, "1.2M"},
      {"#,##0,,", 1e9, "1,000"},
      {"0 , 0", 12, "1 , 2"},
  });
}

TEST(NumberFormatPlaceholders, PercentMultipliesByHundredEachTime) {
  expectAll({
      {"0%", 0.5, "50%"},
      {"0%", -0.5, "-50%"},
      {"0.00%", 0.12345, "12.35%"},
      {"0.0%", 0.0005, "0.1%"},
      {"0%%", 0.5, "5000%%"},
      {"%0", 0.07, "%7"},
      {"0.00%", 1.005, "100.50%"},
  });
}

TEST(NumberFormatScientific, MantissaExponentAndEngineering) {
  expectAll({
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"0.00E+00", 999900, "1.00E+06"},
      {"0.00E+00", -5, "-5.00E+00"},
      {"0.00E+00", 1e100, "1.00E+100"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.00E-00", 0.000123, "1.23E-04"},
      {"0.00e+00", 12345, "1.23e+04"},
      {"0.0E+0", 12345, "1.2E+4"},
      {"00.00E+00", 12345, "01.23E+04"},
      {"##0.0E+0", 12345, "12.3E+3"},
      {"##0.0E+0", 1234567, "1.2E+6"},
      {"##0.0E+0", 0.001234, "1.2E-3"},
      {"##0.0E+0", 0.0001234, "123.4E-6"},
      {"##0.0E+0", 1, "1.0E+0"},
      {"##0.0E+0", 999.96, "1.0E+3"},
  });
}

TEST(NumberFormatScientific, ExponentIsAMultipleOfTheIntegerPlaceholders) {
  expectAll({
      {"00.00E+00", 12345, "01.23E+04"},
      {"00.00E+00", 123456, "12.35E+04"},
      {"00.00E+00", 1, "01.00E+00"},
      {"00.00E+00", 0.05, "05.00E-02"},
      {"000.0E+00", 12345, "012.3E+03"},
      {"##0.0E+0", 0, "000.0E+0"},
      {"#0.0E+0", 0, "00.0E+0"},
      {"?0.00E+00", 0.5, "50.00E-02"},
      {".00E+00", 12345, ".12E+05"},
  });
}

// Excel's TEXT() results saved in POI's NumberFormatApproxTests.xlsx.
TEST(NumberFormatScientific, CommaAndPercentNeitherScaleNorMultiply) {
  expectAll({
      {"|#,e-#|", 123456.789, "|1e5|"},
      {"|#e-#,|", 123456.789, "|1e5|"},
      {"|#,e-#|", 1.23456789e-05, "|1e-5|"},
      {"|#%e-#|", 123456.789, "|1%e5|"},
      {"|#e-#%|", 123456.789, "|1e5%|"},
      {"|#%e+#|", 1.23456789e-05, "|1%e-5|"},
      {"|#e+#%|", -123456.789, "-|1e+5%|"},
      {"|#,######.####|e+|#|", 123456.789, "|123,456.789|e|+0|"},
      {"0.0%E+0", 12345, "1.2%E+4"},
  });
}

TEST(NumberFormatScientific, ZeroShowsEveryIntegerPlaceholderAsZero) {
  expectAll({
      {"|#,e-#|", 0, "|0e0|"},
      {"|#%e+#|", 0, "|0%e+0|"},
      {"|#|e-|#|", 0, "|0|e|0|"},
      {"|#.#|e-|#|", 0, "|0.|e|0|"},
      {"|####.####|e-|#|", 0, "|0000.|e|0|"},
      {"|#,######.####|e+|#|", 0, "|0,000,000.|e|+0|"},
      {"|?.?|e-|?|", 0, "|0. |e|0|"},
      {"|????.????|e+|?|", 0, "|0000.    |e|+0|"},
      {"#.##E+00", 0, "0.E+00"},
  });
}

TEST(NumberFormatScientific, SignGoesWithTheExponentDigitsAfterALiteral) {
  expectAll({
      {"|#|e+|#|", 123456.789, "|1|e|+5|"},
      {"|#|e-|#|", 1.23456789e-05, "|1|e|-5|"},
      {"|#.#|E+|#|", 1.23456789e-05, "|1.2|E|-5|"},
      {"|#.#|e+|????|", 1.2e142, "|1.2|e|+ 142|"},
      {"|#.#|e+|????|", 1.2e-142, "|1.2|e|- 142|"},
      {"|0000.0000|e+|0|", 123456.789, "|0012.3457|e|+4|"},
      {"|0000000.0000|e-|0|", 1.23456789e-05, "|0000123.4568|e|-7|"},
      {"0.0E+", 12345, "1.2E+"},
  });
}

TEST(NumberFormatFraction, LastConvergentWithinTheDenominatorDigits) {
  // Excel's texts from 54686_fraction_formats: the continued fraction of the binary value,
  // expanded in binary arithmetic, stopped before the denominator outgrows the placeholders.
  expectAll({
      {"?/?", 0.7, "2/3"},
      {"# ?/?", 0.9, " 8/9"},
      {"# ?/?", 0.91, "1    "},
      {"# ?/?", 0.3, " 2/7"},
      {"# ?\?/??", 0.03, "  2/67"},
      {"# ?\?/??", -1.03, "-1  1/33"},
      {"# ??\?/???", -1.03, "-1   3/100"},
      {"# ?/?", -0.1, "-0    "},
      {"# ?/?", -1.01, "-1    "},
      {"# ?\?/??", -0.01, "-0      "},
      {"# ?\?/?????????", 4051.0 / 8750153, " 4051/8750153  "},
      {"# ?/?", 0.5, " 1/2"},
      {"# ?/?", 1.5, "1 1/2"},
      {"# ?/?", 3.14159, "3 1/7"},
      {"# ?/?", 0.99, "1    "},
      {"# ?/?", 2, "2    "},
      {"# ?/?", 0, "0    "},
      {"# ?/?", 0.05, "0    "},
      {"# ?/?", -1.5, "-1 1/2"},
      {"# ?\?/??", 0.5, "  1/2 "},
      {"# ?\?/??", 0.75, "  3/4 "},
      {"# ?\?/??", 0.01, "0      "},
      {"# ?\?/??", 3.14159265358979, "3  1/7 "},
      {"# ??\?/???", 3.14159265358979, "3  16/113"},
      {"0 ?/?", 0.5, "0 1/2"},
      {"?/?", 1.5, "3/2"},
      {"?/?", 2, "2/1"},
      {"?/?", 0, "0/1"},
      {"?\?/??", 0.3333, " 1/3 "},
      {"# ?/? \"in\"", 2.25, "2 1/4 in"},
  });
}

TEST(NumberFormatFraction, FixedDenominatorsAreNotReduced) {
  expectAll({
      {"# ?\?/100", 0.5, " 50/100"},
      {"# ?\?/100", 1.257, "1 26/100"},
      {"?/8", 0.3, "2/8"},
      {"?/8", 1.5, "12/8"},
      {"# ?/8", 0.3, " 2/8"},
      {"# ?/4", 2, "2    "},
      {"# ?/4", 1.9, "2    "},
      {"# ?/2", 0.25, " 1/2"},
      {"# ?/10", -1.05, "-1 1/10"},
      {"# ?/10", 1.15, "1 1/10"},
      {"# ?/10", 0.04, "0     "},
      {"# ?\?/100", -1.005, "-1       "},  // the part is 0.00499999... in binary
  });
}

TEST(NumberFormatLiterals, QuotesEscapesBlanksFillsAndTags) {
  expectAll({
      {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {"$#,##0.00", -1234.5, "-$1,234.50"},
      {"0\" units\"", 5, "5 units"},
      {"0 \"kg\"", 2.5, "3 kg"},
      {"\\$0", 5, "$5"},
      {"0\\%", 5, "5%"},
      {"0_)", 5, "5 "},
      {"_(0_)", 5, " 5 "},
      {"*-0", 5, "5"},
      {"0*-", 5, "5"},
      {"(0)", 5, "(5)"},
      {"+0;-0;0", 5, "+5"},
      {"+0;-0;0", -5, "-5"},
      {"0 !^&'~{}<>=:", 1, "1 !^&'~{}<>=:"},
      {"\"abc\"", 5, "abc"},
      {"\"abc\"", 0, "abc"},
      {"[$\xE2\x82\xAC-407] #,##0.00", 1234.5, "\xE2\x82\xAC 1,234.50"},
      {"#,##0.00 [$\xE2\x82\xAC-407]", 1234.5, "1,234.50 \xE2\x82\xAC"},
      {"[$USD] 0", 5, "USD 5"},
      {"[$-409]0.00", 5, "5.00"},
      {"[$$-409]#,##0", 1234, "$1,234"},
      {"[$-419]#,##0.00", 12345.678, "12,345.68"},
      {"[$-407]#,##0.00", -12345.678, "-12,345.68"},
      {"[$-40C]0.00 \"m\"", 1.5, "1.50 m"},
      {"[Red]0", -3, "-3"},
      {"[Blue]0.0", 2, "2.0"},
      {"[Color10]0", 7, "7"},
      {"[red]0;[green]0", -3, "3"},
      {"\"\xC3\xA9t\xC3\xA9 \"0", 1, "\xC3\xA9t\xC3\xA9 1"},
  });
}

}  // namespace
