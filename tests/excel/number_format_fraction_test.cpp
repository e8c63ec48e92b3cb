#include <gtest/gtest.h>

#include <string>

#include "number_format_cases.h"

// Fractions with literal text beside the whole part and the slash, and zero-padded
// denominators: Excel's TEXT() results saved in POI's NumberFormatTests.xlsx (its codes
// wrap every part in '|'; "\:" is a literal colon).

namespace {

using namespace number_format_cases;

TEST(NumberFormatFraction, LiteralsAroundTheSlash) {
  expectAll({
      {"|#\\:#=/=#|", 23.75, "|23:3=/=4|"},
      {"|#\\:#=/=#|", -23.75, "-|23:3=/=4|"},
      {"|#\\:? ?=/=#|", 23.75, "|2:3 3=/=4|"},
      {"|0\\:?=/=?|", 0.75, "|0:3=/=4|"},
      {"|?\\:?0=/=#|", 0.75, "|   3=/=4|"},
      {"|#_#=/=#|", 3.75, "|15 =/=4|"},
      {"|#_#=/=?|", 0, "|0 =/=1|"},
      {"|#_?=/=?|", -1, "-|1 =/=1|"},
      {"|#_#/#|", 3.75, "|15 /4|"},
  });
}

TEST(NumberFormatFraction, EmptyWholePartDropsItsSeparator) {
  expectAll({
      {"|#\\:#/#|", 0.75, "|3/4|"},
      {"|#\\:#/#|", -0.75, "-|3/4|"},
      {"|#-#-#\\:#/#|", 0.75, "|--3/4|"},
      {"|#\\:#=/=0|", 0.75, "|3=/=4|"},
      {"|#\\:0=/=?|", 0.75, "|3=/=4|"},
      // A '?' keeps the separator's place as a blank.
      {"|#\\:?=/=#|", 0.75, "| 3=/=4|"},
      {"|?\\:#=/=#|", 0.75, "|  3=/=4|"},
      {"|?\\:0=/=0|", -0.75, "-|  3=/=4|"},
      {"# ?/?", 0.5, " 1/2"},
  });
}

TEST(NumberFormatFraction, WholeNumberDropsOrBlanksTheFraction) {
  expectAll({
      // Only '#' and '0': the separator and the fraction show nothing.
      {"|#\\:#/#|", 0, "|0|"},
      {"|#\\:#/#|", 1, "|1|"},
      {"|#\\:#/#|", -1, "-|1|"},
      {"|#-#-#\\:#/#|", 0, "|--0|"},
      {"|0\\:#=/=0|", 1, "|1|"},
      // A '?' anywhere: blanks in their place.
      {"|#\\:#=/=?|", 0, "|0      |"},
      {"|?\\:#=/=#|", 1, "|1      |"},
      {"|#\\:? ?=/=#|", 0, "|:0      |"},
      {"|#\\:? ?=/=?|", -1, "-|:1      |"},
      // A '0' numerator shows the zero fraction as 0/1.
      {"|#\\:0=/=#|", 1, "|1:0=/=1|"},
      {"|#\\:0=/=#|", 0, "|0=/=1|"},
      {"|?\\:0=/=?|", 0, "|0:0=/=1|"},
      {"|0\\:0=/=0|", -1, "-|1:0=/=1|"},
  });
}

TEST(NumberFormatFraction, ZeroPlaceholdersPadTheDenominatorOnTheLeft) {
  expectAll({
      {"|#\\:? ?0#/000", 23.75, "|2:3  03/004"},
      {"|#\\:? ?0#/000", 0, "|:0  00/001"},
      {"|#\\:? ?0#/000", 1, "|:1  00/001"},
      {"|#\\:? ?#/#|", 23.75, "|2:3  3/4|"},
      {"# ?\?/?\?", 0.75, "  3/4 "},
  });
}

// The zeros come before the digits without being stored with them: a denominator of 72
// placeholders once wrote past its digit buffer.
TEST(NumberFormatFraction, LongZeroPaddedDenominatorStaysWithinItsDigits) {
  const std::string zeros(70, '0');
  EXPECT_EQ(show("# ?\?/?\?" + zeros, 0.5), "  1/" + std::string(69, '0') + "2  ");
  EXPECT_EQ(show("0/" + zeros, 2.75), "11/" + std::string(69, '0') + "4");
}

}  // namespace
