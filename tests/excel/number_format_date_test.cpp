#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "excel/number_format.h"

// Dates and times from serial numbers, as Excel (en-US) shows them. Serial 45000 is
// Wednesday 2023-03-15 in the 1900 system; the 1904 system counts 1462 days less.

namespace {

struct DateCase {
  const char* code;
  double serial;
  const char* expected;
};

void expectAll(const std::vector<DateCase>& cases, bool date1904 = false) {
  for (const DateCase& c : cases) {
    std::string out;
    excel::NumberFormat::parse(c.code)->formatNumber(c.serial, date1904, out);
    EXPECT_EQ(out, c.expected) << "code [" << c.code << "] serial " << c.serial
                               << (date1904 ? " (1904)" : "");
  }
}

TEST(NumberFormatDate, Fields) {
  expectAll({
      {"m/d/yyyy", 45000, "3/15/2023"},
      {"yyyy-mm-dd", 45000, "2023-03-15"},
      {"d-mmm-yy", 45000, "15-Mar-23"},
      {"mmmm", 45000, "March"},
      {"mmmmm", 45000, "M"},
      {"mmmmmmm", 45000, "March"},
      {"mmm", 45200, "Oct"},
      {"m", 45000, "3"},
      {"mm", 45000, "03"},
      {"d", 45001, "16"},
      {"dd", 45005, "20"},
      {"ddd", 45000, "Wed"},
      {"dddd", 45000, "Wednesday"},
      {"dddd", 45004, "Sunday"},
      {"yy", 36526, "00"},
      {"yyy", 45000, "2023"},
      {"e", 45000, "2023"},
      {"DDDD, MMMM D, YYYY", 45000, "Wednesday, March 15, 2023"},
      {"d \"of\" mmmm", 45000, "15 of March"},
      {"dd/mm/yyyy", 45000, "15/03/2023"},
      {"m/d/yyyy", 2958465, "12/31/9999"},
  });
}

TEST(NumberFormatDate, NineteenHundredLeapYearAndDayZero) {
  expectAll({
      {"m/d/yyyy", 0, "1/0/1900"},
      {"m/d/yyyy", 1, "1/1/1900"},
      {"m/d/yyyy", 59, "2/28/1900"},
      {"m/d/yyyy", 60, "2/29/1900"},
      {"m/d/yyyy", 61, "3/1/1900"},
      {"m/d/yyyy", 366, "12/31/1900"},
      {"m/d/yyyy", 367, "1/1/1901"},
      {"dddd", 0, "Saturday"},
      {"dddd", 1, "Sunday"},
      {"dddd", 60, "Wednesday"},
      {"dddd", 61, "Thursday"},
      {"m/d/yyyy", 36585, "2/29/2000"},
  });
}

TEST(NumberFormatDate, NineteenOhFourSystem) {
  expectAll(
      {
          {"m/d/yyyy", 0, "1/1/1904"},
          {"m/d/yyyy", 1, "1/2/1904"},
          {"m/d/yyyy", 59, "2/29/1904"},
          {"dddd", 0, "Friday"},
          {"m/d/yyyy", 43538, "3/15/2023"},
          {"dddd", 43538, "Wednesday"},
          {"m/d/yyyy", 2957003, "12/31/9999"},
          {"m/d/yyyy", 2957004, "2957004"},
          {"h:mm", 0.75, "18:00"},
      },
      true);
}

TEST(NumberFormatTime, ClockFieldsAndMinuteDetection) {
  expectAll({
      {"h:mm", 0.5, "12:00"},
      {"h:mm", 0.75, "18:00"},
      {"hh:mm:ss", 0.25, "06:00:00"},
      {"h:mm:ss", 0.999988426, "23:59:59"},
      {"h:mm AM/PM", 0, "12:00 AM"},
      {"h:mm AM/PM", 0.5, "12:00 PM"},
      {"h:mm:ss AM/PM", 0.75, "6:00:00 PM"},
      {"h AM/PM", 0.5, "12 PM"},
      {"hh am/pm", 0.25, "06 AM"},
      {"h A/P", 0.75, "6 P"},
      {"h a/p", 0.1, "2 a"},
      {"m/d/yyyy h:mm", 45000.75, "3/15/2023 18:00"},
      {"mm:ss", 0.0625, "30:00"},
      {"h:m:s", 0.0430671296, "1:2:1"},
      {"m:ss", 0.0006944444, "1:00"},
      {"hh:mm", 0.5006944444, "12:01"},
      {"h \"h\" m \"min\"", 0.5006944444, "12 h 1 min"},
      {"yyyy-mm-dd hh:mm:ss", 45000.5001157407, "2023-03-15 12:00:10"},
      {"[$-F400]h:mm:ss AM/PM", 0.6, "2:24:00 PM"},
      {"[$-F800]dddd, mmmm dd, yyyy", 45000, "Wednesday, March 15, 2023"},
      {"[$-x-sysdate]dddd", 45000, "Wednesday, March 15, 2023"},
      {"[$-x-systime]h", 0.25, "6:00:00 AM"},
      {"[$-409]h:mm AM/PM", 0.75, "6:00 PM"},
  });
}

// Excel's TEXT() results saved in POI's DateFormatTests.xlsx (1904 system: 17816.6079...
// is 1952-10-11 14:35:27) and ElapsedFormatTests.xlsx (3.14159 is 75:23:53.376,
// 0.085462963 is 2:03:04).
TEST(NumberFormatTime, LowerCaseAmPmShowsUpperCase) {
  expectAll(
      {
          {"hh:mm:ss.000 am/pm", 17816.607951388887, "02:35:27.000 PM"},
          {"hh:mm:ss.000 am/pm", 36191.170208437499, "04:05:06.009 AM"},
          {"dddd-mmmm-yyyy H:M:S am/pm", 17816.607951388887, "Saturday-October-1952 2:35:27 PM"},
          {"d \"days\" h am/pm", 17816.607951388887, "11 days 2 PM"},
          {"h Am/Pm", 0.25, "6 AM"},
          {"h a/p", 0.75, "6 p"},
          {"h A/p", 0.25, "6 A"},
      },
      true);
}

TEST(NumberFormatTime, MinuteRightAfterASecond) {
  expectAll({
      {"s:m\" @ hour \"[hh]", 3.14159, "53:23 @ hour 75"},
      {"s:m\" @ hour \"[hh]", 0.085462963, "4:3 @ hour 02"},
      {"s:m\" @ hour \"[hh]", 0, "0:0 @ hour 00"},
      {"s:m\" @ hour \"[hh]", -0.085462963, "-4:3 @ hour 02"},
      {"ss:mm", 0.085462963, "04:03"},
      // Only ':' between: a date after a time keeps its month.
      {"h:mm:ss m/d/yyyy", 45000.5, "12:00:00 3/15/2023"},
  });
}

TEST(NumberFormatTime, PlainUnitAfterTheElapsedUnitShowsTheTotal) {
  expectAll({
      {"\"It was \"[h]\" [yes, \"h\"] hours and \"mm:ss", 3.14159,
       "It was 75 [yes, 75] hours and 23:53"},
      {"\"It was \"[h]\" [yes, \"h\"] hours and \"mm:ss", 0, "It was 0 [yes, 0] hours and 00:00"},
      {"[s]\" [yes, \"ss\"] seconds\"", 3.14159, "271433 [yes, 271433] seconds"},
      {"[s]\" [yes, \"ss\"] seconds\"", 0.085462963, "7384 [yes, 7384] seconds"},
      {"[s]\" [yes, \"ss\"] seconds\"", 0, "0 [yes, 00] seconds"},
      {"[s]\" [yes, \"ss\"] seconds\"", -0.085462963, "-7384 [yes, 7384] seconds"},
      {"s\" secs and \"[m]\" mins\"", 3.14159, "53 secs and 4523 mins"},
      {"h:mm \"=\" [h]", 1.5, "12:00 = 36"},
  });
}

TEST(NumberFormatTime, RoundsToTheShownPrecisionBeforeSplitting) {
  expectAll({
      {"h:mm", 0.49999, "11:59"},
      {"h:mm", 0.4999999, "12:00"},
      {"h:mm:ss", 0.99999999, "0:00:00"},
      {"m/d/yyyy h:mm:ss", 0.99999999, "1/1/1900 0:00:00"},
      {"mm:ss", 0.00069444, "01:00"},
      {"mm:ss.0", 0.00069444, "01:00.0"},
      {"mmss.0", 0.00069444, "0100.0"},
      {"h:mm:ss.000", 0.5000000058, "12:00:00.001"},
      {"h:mm:ss.00", 0.50000005, "12:00:00.00"},
      {"ss.00", 0.0000578704, "05.00"},
  });
}

TEST(NumberFormatTime, ElapsedTime) {
  expectAll({
      {"[h]:mm:ss", 1.5, "36:00:00"},
      {"[h]:mm:ss", 0.99999999, "24:00:00"},
      {"[h]:mm", 3000000, "72000000:00"},
      {"[mm]:ss", 0.5, "720:00"},
      {"[m]", 1, "1440"},
      {"[ss]", 0.5, "43200"},
      {"[s].00", 0.00001, "0.86"},
      {"[hh]", 0.125, "03"},
      {"[H]:MM", 1.25, "30:00"},
  });
}

TEST(NumberFormatDate, NamesFollowTheLocaleTagsLanguage) {
  // 45000 is Wednesday 2023-03-15, 44972 Wednesday 2023-02-15.
  expectAll({
      {"[$-407]dddd, d. mmmm yyyy", 45000, "Mittwoch, 15. M\u00e4rz 2023"},
      {"[$-407]ddd mmm", 45000, "Mi Mrz"},
      {"[$-807]mmmm", 45000, "M\u00e4rz"},
      {"[$-C07]dddd", 45000, "Mittwoch"},
      {"[$-40C]dddd d mmmm", 45000, "mercredi 15 mars"},
      {"[$-80C]ddd d mmm", 44972, "mer. 15 f\u00e9vr."},
      {"[$-C0C]mmmm", 44972, "f\u00e9vrier"},
      {"[$-410]dddd d mmmm", 45000, "mercoled\u00ec 15 marzo"},
      {"[$-C0A]dddd d \"de\" mmmm", 45000, "mi\u00e9rcoles 15 de marzo"},
      {"[$-40A]ddd mmm", 45000, "mi\u00e9 mar"},
      {"[$-416]dddd, d \"de\" mmmm", 45000, "quarta-feira, 15 de mar\u00e7o"},
      {"[$-816]ddd mmm", 45000, "qua mar"},
      {"[$-413]ddd d mmm", 45000, "wo 15 mrt"},
      {"[$-41D]dddd d mmmm", 45000, "onsdag 15 mars"},
      {"[$-406]dddd d. mmmm", 45000, "onsdag 15. marts"},
      {"[$-414]mmm", 45250, "nov"},
      {"[$-414]mmmm", 45280, "desember"},
      {"[$-40B]dddd d. mmmm", 45000, "keskiviikko 15. maaliskuu"},
      {"[$-40B]mmm", 45000, "maalis"},
      {"[$-415]dddd, d mmmm", 45000, "\u015broda, 15 marzec"},
      {"[$-405]dddd d. mmmm", 45000, "st\u0159eda 15. b\u0159ezen"},
      {"[$-419]dddd, mmmm", 45000, "\u0441\u0440\u0435\u0434\u0430, \u041c\u0430\u0440\u0442"},
      {"[$-419]ddd mmm", 45000, "\u0421\u0440 \u043c\u0430\u0440"},
      {"[$-41F]dddd d mmmm", 44972, "\u00c7ar\u015famba 15 \u015eubat"},
      {"[$-41F]mmmmm", 44972, "\u015e"},
      {"[$-419]mmmmm", 45000, "\u041c"},
      {"[$-407]mmmmm", 45000, "M"},
      {"[$-411]dddd mmmm", 45000, "Wednesday March"},
      {"[$-409]mmmm", 45000, "March"},
      {"[$\u20ac-407]dddd", 45000, "\u20acMittwoch"},
      {"[<45001][$-40C]dddd;[$-407]dddd", 45000, "mercredi"},
      {"[<45001][$-40C]dddd;[$-407]dddd", 45001, "Donnerstag"},
  });
}

TEST(NumberFormatTime, ElapsedTimeShowsANegativeDuration) {
  expectAll({
      {"[hh]", -1.2, "-28"},
      {"[h]:mm", -1.2, "-28:48"},
      {"[hh]:mm", -0.25, "-06:00"},
      {"[mm]", -0.5, "-720"},
      {"[s]", -0.00001, "-1"},
      {"[h]:mm:ss", -0.000001, "0:00:00"},
      {"h:mm", -0.5, "-0.5"},
      {"[h] d", -1, "-1"},
  });
}

TEST(NumberFormatDate, ValuesNoDateCanShowKeepTheirValue) {
  // Excel shows #### here; the value is kept instead, as General shows it.
  expectAll({
      {"m/d/yyyy", -1, "-1"},
      {"h:mm", -0.5, "-0.5"},
      {"[h]:mm", -0.25, "-6:00"},
      {"m/d/yyyy", 2958466, "2958466"},
      {"m/d/yyyy", 2958465.99999999, "2958466"},
      {"yyyy", 1e300, "1E+300"},
      {"[h]", 1e10, "10000000000"},
      {"[h]:mm;\"neg\"", -1, "neg"},
  });
}

}  // namespace
