#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "excel/number_format.h"
#include "number_format_cases.h"

// Sections, conditions, text values, built-in formats and codes Excel refuses: which part
// of a code shows a value, as Excel (en-US) shows it.

namespace {

using namespace number_format_cases;

TEST(NumberFormatWorkbookCodes, CodesAsExcelWritesThemIntoFiles) {
  const char* const kEuro =
      "_-* #,##0.00\\ \"\xE2\x82\xAC\"_-;\\-* #,##0.00\\ \"\xE2\x82\xAC\"_-;"
      "_-* \"-\"?\?\\ \"\xE2\x82\xAC\"_-;_-@_-";
  expectAll({
      {"[$-409]m/d/yy h:mm AM/PM;@", 45000.75, "3/15/23 6:00 PM"},
      {"[$-409]mmmm d, yyyy;@", 45000, "March 15, 2023"},
      {"mm/dd/yyyy;@", 45000, "03/15/2023"},
      {"[h]:mm:ss;@", 2.5, "60:00:00"},
      {"yyyy\\-mm\\-dd", 45000, "2023-03-15"},
      {"#,##0.00;[Red]-#,##0.00", -3.5, "-3.50"},
      {"\"$\"#,##0_);\\(\"$\"#,##0\\)", -1234, "($1,234)"},
      {"#,##0.00\\ [$\xE2\x82\xAC-1]", 5, "5.00 \xE2\x82\xAC"},
      {kEuro, 1234.5, " 1,234.50 \xE2\x82\xAC "},
      {kEuro, -1234.5, "-1,234.50 \xE2\x82\xAC "},
      {kEuro, 0, " -   \xE2\x82\xAC "},
  });
  EXPECT_EQ(showText(kEuro, "n/a"), " n/a ");
  EXPECT_EQ(showText("[$-409]m/d/yy h:mm AM/PM;@", "n/a"), "n/a");
}

TEST(NumberFormatSections, PositiveNegativeZero) {
  expectAll({
      {"0;(0)", 5, "5"},
      {"0;(0)", -5, "(5)"},
      {"0;(0)", 0, "0"},
      {"0;(0)", -0.4, "(0)"},
      {"0;0", -5, "5"},
      {"0;(0);\"zero\"", 0, "zero"},
      {"0;(0);\"zero\"", -0.0, "zero"},
      {"0.00;-0.00;\"-\"", 0, "-"},
      {"0;\"neg\"", -5, "neg"},
      {"\"abc\"", -5, "-abc"},
      {"0;", -5, ""},
      {"0;;", 0, ""},
      {";;", 5, ""},
      {";;;", 5, ""},
      {";;;", -5, ""},
      {"0;-0;;@", 0, ""},
      {"General;-General", 5, "5"},
      {"General;-General", -5, "-5"},
      {"0.00;General", -5, "5"},
      {"\"x\"General", 5, "x5"},
      {"General \"kg\"", 2.5, "2.5 kg"},
      {"general", -1.5, "-1.5"},
  });
}

TEST(NumberFormatSections, ConditionsAndTheirDefaults) {
  const char* const kThreeWay = "[>100]0.00;[<=-5]\"neg \"0;0";
  const char* const kMillions = "[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0";
  expectAll({
      {kThreeWay, 150, "150.00"},
      {kThreeWay, -10, "neg 10"},
      {kThreeWay, -2, "-2"},
      {kThreeWay, 50, "50"},
      {kThreeWay, 0, "0"},
      {kMillions, 1234567, "1.2M"},
      {kMillions, 12345, "12.3K"},
      {kMillions, 999, "999"},
      {kMillions, -5, "-5"},
      {"[<1]0.00;0", 0.5, "0.50"},
      {"[<1]0.00;0", 5, "5"},
      {"[<1]0.00;0", -5, "-5.00"},
      {"[=0]\"zero\";0", 0, "zero"},
      {"[=0]\"zero\";0", 5, "5"},
      {"[<>1]0;\"one\"", 1, "one"},
      {"[<>1]0;\"one\"", 2, "2"},
      {"[>=1000]#,##0,\"K\";0", 1500, "2K"},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", -3, "neg"},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 3, "pos"},
      {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 0, "zero"},
      {"[<=-1000000]-0.0,,\"M\";0", -2500000, "-2.5M"},
      {"[Red][<=100]0;[Blue][>100]0", 150, "150"},
      {"[>=-1.5]0.0;0", -1, "-1.0"},
      {"[>100]0", 5, "5"},
      {"[>100]0;[<-100]0", 5, "5"},
  });
}

TEST(NumberFormatText, TextSection) {
  const std::vector<TextCase> cases = {
      {"@", "abc", "abc"},
      {"0;-0;0;\"x\"@", "FALSE", "xFALSE"},
      {"\"Name: \"@", "bob", "Name: bob"},
      {"@ \"units\"", "5", "5 units"},
      {";;;@", "x", "x"},
      {"0;0;0;\"t\"@", "x", "tx"},
      {"0;0;0;\"fixed\"", "x", "fixed"},
      {"0;@", "x", "x"},
      {"0.00", "x", "x"},
      {"General", "x", "x"},
      {";;", "x", "x"},
      {";;;", "x", ""},
      {"0;-0;0;[Red]@", "x", "x"},
      {"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", "abc", " abc "},
      {"@@", "ab", "abab"},
      {"\"unterminated", "x", "x"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(showText(c.code, c.text), c.expected) << "code [" << c.code << "]";
  }
  expectAll({
      {"@", 5, "5"},
      {"\"Name: \"@", 5.5, "5.5"},
      {"0;@", -5, "-5"},
      {"0.0;@", 2, "2.0"},
  });
}

TEST(NumberFormatInvalid, CodesExcelRefusesShowGeneral) {
  expectAll({
      {"", 5, "5"},
      {"\"unterminated", 1234.5, "1234.5"},
      {"[Foo]0", 5, "5"},
      {"[<]0", 5, "5"},
      {"[>abc]0", 5, "5"},
      {"[Color99]0", 5, "5"},
      {"[$-F800", 5, "5"},
      {"0;0;0;0;0", 5, "5"},
      {"0@", 5, "5"},
      {"yyyy0", 45000, "45000"},
      {"General0", 5, "5"},
      {"0\\", 5, "5"},
      {"[h]:mm:ss.0000", 0.5, "0.5"},
  });
}

TEST(NumberFormatBuiltin, EnUsCodesForIdsZeroToEightyOne) {
  EXPECT_EQ(excel::builtinFormatCode(0), "General");
  EXPECT_EQ(excel::builtinFormatCode(14), "m/d/yyyy");
  EXPECT_EQ(excel::builtinFormatCode(22), "m/d/yyyy h:mm");
  EXPECT_EQ(excel::builtinFormatCode(49), "@");
  EXPECT_EQ(excel::builtinFormatCode(82), "");
  EXPECT_EQ(excel::builtinFormatCode(164), "");
  for (std::uint32_t id = 0; id < 82; ++id) {
    EXPECT_FALSE(excel::builtinFormatCode(id).empty()) << id;
  }

  struct BuiltinCase {
    std::uint32_t id;
    double value;
    const char* expected;
  };
  const BuiltinCase cases[] = {
      {0, 1234.5, "1234.5"},
      {1, 1234.5, "1235"},
      {2, 1234.567, "1234.57"},
      {3, 1234567, "1,234,567"},
      {4, 1234.5, "1,234.50"},
      {5, 1234, "$1,234 "},
      {5, -1234, "($1,234)"},
      {6, -1234, "($1,234)"},
      {7, 1234.5, "$1,234.50 "},
      {8, -0.5, "($0.50)"},
      {9, 0.25, "25%"},
      {10, 0.12345, "12.35%"},
      {11, 12345, "1.23E+04"},
      {12, 1.5, "1 1/2"},
      {13, 0.75, "  3/4 "},
      {14, 45000, "3/15/2023"},
      {15, 45000, "15-Mar-23"},
      {16, 45000, "15-Mar"},
      {17, 45000, "Mar-23"},
      {18, 0.75, "6:00 PM"},
      {19, 0.75, "6:00:00 PM"},
      {20, 0.75, "18:00"},
      {21, 0.75, "18:00:00"},
      {22, 45000.75, "3/15/2023 18:00"},
      {24, 1.5, "1.5"},
      {30, 45000, "3/15/2023"},
      {33, 0.75, "18:00:00"},
      {37, 1234, "1,234 "},
      {37, -1234, "(1,234)"},
      {38, -1234, "(1,234)"},
      {39, 1234.5, "1,234.50 "},
      {39, -1234.5, "(1,234.50)"},
      {40, -1234.5, "(1,234.50)"},
      {41, 1234, " 1,234 "},
      {41, -1234, " (1,234)"},
      {41, 0, " - "},
      {42, 1234, " $1,234 "},
      {42, 0, " $- "},
      {43, 1234.5, " 1,234.50 "},
      {43, 0, " -   "},
      {44, -1234.5, " $(1,234.50)"},
      {44, 0, " $-   "},
      {45, 0.0625, "30:00"},
      {46, 1.0625, "25:30:00"},
      {47, 0.00069444, "01:00.0"},
      {48, 12345, "12.3E+3"},
      {49, 1234.5, "1234.5"},
      // East Asian and Thai ids, stored without a code: their en-US forms.
      {50, 45000, "3/15/2023"},
      {55, 45000, "3/15/2023"},
      {56, 37438, "7/1/2002"},  // 12561-1.xls, sheet 1, L44
      {58, 45000.5, "3/15/2023"},
      {59, 1234.5, "1235"},
      {62, 1234.5, "1,234.50"},
      {64, 1.5, "1.5"},
      {68, 0.12345, "12.35%"},
      {70, 0.75, "  3/4 "},
      {71, 45000, "3/15/2023"},
      {72, 45000, "15-Mar-23"},
      {75, 0.75, "18:00"},
      {76, 0.75, "18:00:00"},
      {77, 45000.75, "3/15/2023 18:00"},
      {79, 1.0625, "25:30:00"},
      {80, 0.00069444, "01:00.0"},
      {81, 45000, "3/15/2023"},
  };
  for (const BuiltinCase& c : cases) {
    EXPECT_EQ(show(excel::builtinFormatCode(c.id), c.value), c.expected) << "id " << c.id;
  }
  EXPECT_EQ(showText(excel::builtinFormatCode(44), "n/a"), " n/a ");
}

TEST(NumberFormatApi, AppendsToTheCallersText) {
  const auto format = excel::NumberFormat::parse("#,##0.00");
  std::string out = "B7\t";
  format->formatNumber(1234.5, false, out);
  format->formatText("x", out);
  EXPECT_EQ(out, "B7\t1,234.50x");
  std::string general = "=";
  excel::NumberFormat::parse("[Foo]")->formatNumber(2, false, general);
  EXPECT_EQ(general, "=2");
  std::string nan;
  format->formatNumber(std::nan(""), false, nan);
  EXPECT_EQ(nan, "#NUM!");
}

TEST(NumberFormatRegression, ImproperFractionBeyondDoublesShowsGeneral) {
  // Found by the fuzzer: scaling the largest double by '%' overflowed to infinity and the
  // fraction code then converted NaN to an integer.
  EXPECT_EQ(show("?/8%", 1e308), "1E+308");
  EXPECT_EQ(show("# ?/8%", 1e308), "1" + std::string(310, '0') + "    %");
  EXPECT_EQ(show("#\xDC\xB1\xCF\xD5%#F#N'?/1", std::numeric_limits<double>::max()).substr(0, 6),
            "179769");
}

}  // namespace
