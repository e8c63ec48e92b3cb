/*
 * Exercises cli::ProgressMeter, which turns successive calls of worksheet name, rows done, total
 * and time into a ProgressReading with an optional rate, optional seconds left and an estimated
 * flag. It also exercises progressText, rateText and durationText, which render a reading within a
 * given width. The meter keeps state between calls: it gives a rate only after rows have moved for
 * a while, smooths the rate across sudden batches and stalls, and starts afresh when the worksheet
 * name changes. Times come from at(), so every test runs on a fixed clock with no real waiting.
 */
#include "cli/progress_meter.h"

#include <gtest/gtest.h>

namespace {

using cli::ProgressMeter;
using cli::ProgressReading;
using cli::progressText;

// Builds a time point that many seconds after the clock's epoch, converted to the clock's own
// duration type.
ProgressMeter::Clock::time_point at(double seconds) {
  return ProgressMeter::Clock::time_point(
      std::chrono::duration_cast<ProgressMeter::Clock::duration>(
          std::chrono::duration<double>(seconds)));
}

// Calls every 0.1 s at `rate` rows per second from `start`, for `seconds`; returns the last
// reading.
ProgressReading steady(ProgressMeter& meter, double start, double seconds, double rate,
                       std::uint32_t& done, std::uint32_t total) {
  ProgressReading reading;
  // The 1e-9 slack keeps the last step even when repeated additions of 0.1 land just past start +
  // seconds; from 0.7 over 5 s that is 51 calls, the last at 5.7.
  for (double t = start; t <= start + seconds + 1e-9; t += 0.1) {
    reading = meter.update("Data", done, total, at(t));
    // Each 0.1 s step adds rate / 10 rows, e.g. 10,000 for 100,000 rows/s; done is advanced after
    // the call, so on return it is one step ahead of the last reading.
    done += static_cast<std::uint32_t>(rate / 10);
  }
  return reading;
}

TEST(ProgressMeter, RateAndTimeLeftFollowTheRowsSmoothly) {
  ProgressMeter meter;
  EXPECT_FALSE(meter.update("Data", 1, 1000000, at(0)).rowsPerSecond);
  EXPECT_FALSE(meter.update("Data", 20001, 1000000, at(0.2)).rowsPerSecond)
      << "no rate from the first moments";
  // From 1 row at 0 s to 60,001 rows at 0.6 s: 60,000 / 0.6 = 100,000 rows/s, and (1,000,000 -
  // 60,001) / 100,000 is about 9.4 s left.
  ProgressReading reading = meter.update("Data", 60001, 1000000, at(0.6));
  ASSERT_TRUE(reading.rowsPerSecond);
  EXPECT_NEAR(*reading.rowsPerSecond, 100000, 1);
  ASSERT_TRUE(reading.secondsLeft);
  EXPECT_NEAR(*reading.secondsLeft, 9.4, 0.01);

  std::uint32_t done = 60001;
  reading = steady(meter, 0.7, 5, 100000, done, 1000000);
  EXPECT_NEAR(*reading.rowsPerSecond, 100000, 1000);
  // One batch arriving at once is not a tenfold rate.
  done += 100000;
  // done is 10,000 ahead from steady, plus the 100,000 batch: 110,000 rows in 0.1 s, or 1.1
  // million rows/s taken alone, yet the rate must stay under 150,000.
  reading = meter.update("Data", done, 1000000, at(5.8));
  EXPECT_LT(*reading.rowsPerSecond, 150000);
  EXPECT_FALSE(reading.estimated);
  // A stall brings the rate down over seconds, not at once.
  reading = meter.update("Data", done, 1000000, at(6.8));
  EXPECT_GT(*reading.rowsPerSecond, 70000);
  EXPECT_LT(*reading.rowsPerSecond, 100000);
}

TEST(ProgressMeter, TheRateStartsWhenTheRowsMove) {
  ProgressMeter meter;
  meter.update("Data", 1, 1000000, at(0));
  // The table is being made: the same row again, seconds later.
  meter.update("Data", 1, 1000000, at(2));
  // The rate is measured from the last call at the unchanged row (2 s), not from 0 s: 60,000 rows
  // in 0.6 s is 100,000 rows/s.
  const ProgressReading reading = meter.update("Data", 60001, 1000000, at(2.6));
  ASSERT_TRUE(reading.rowsPerSecond);
  EXPECT_NEAR(*reading.rowsPerSecond, 100000, 1);
}

TEST(ProgressMeter, MovingOrPassedTotalsAreShownForWhatTheyAre) {
  ProgressMeter meter;
  std::uint32_t done = 1;
  // Eleven calls from 0 to 1 s leave done at 110,001, still under the total of 150,000.
  ProgressReading reading = steady(meter, 0, 1, 100000, done, 150000);
  EXPECT_FALSE(reading.estimated);
  reading = meter.update("Data", done, 300000, at(1.2));
  EXPECT_TRUE(reading.estimated) << "a total that moved is an estimate";
  EXPECT_NEAR(*reading.secondsLeft, (300000.0 - done) / *reading.rowsPerSecond, 0.01);
  EXPECT_NE(progressText("Data", reading, 100).find("/~300000 rows"), std::string::npos);

  // 400,000 rows done against a total of 300,000: the rate stays, but the text shows the count
  // alone, with no total, percentage or time left.
  reading = meter.update("Data", 400000, 300000, at(1.3));
  EXPECT_TRUE(reading.rowsPerSecond);
  EXPECT_FALSE(reading.secondsLeft) << "no time left past the total";
  const std::string passed = progressText("Data", reading, 100);
  EXPECT_EQ(passed.find("400000/"), std::string::npos) << passed;
  EXPECT_EQ(passed.find('%'), std::string::npos) << passed;
  EXPECT_EQ(passed.find("left"), std::string::npos) << passed;
  EXPECT_EQ(passed.rfind("Data  400000 rows  ", 0), 0u) << passed;

  reading.total = 0;
  EXPECT_EQ(progressText("Data", reading, 100).find("400000/"), std::string::npos)
      << "no total known yet";

  reading = meter.update("Data", 400000, 400000, at(1.4));
  EXPECT_FALSE(reading.secondsLeft);
  EXPECT_NE(progressText("Data", reading, 100).find("100%"), std::string::npos);

  // The next worksheet starts afresh: no rate carried over, its total its own.
  reading = meter.update("Totals", 1, 5000, at(1.5));
  EXPECT_FALSE(reading.rowsPerSecond);
  EXPECT_FALSE(reading.estimated);
}

TEST(ProgressText, RatesAndTimesAreRoundedForReading) {
  EXPECT_EQ(cli::rateText(85234), "85,200 rows/s");
  EXPECT_EQ(cli::rateText(1234567), "1,230,000 rows/s");
  EXPECT_EQ(cli::rateText(999.6), "1,000 rows/s");
  EXPECT_EQ(cli::rateText(512.2), "512 rows/s");
  EXPECT_EQ(cli::durationText(65), "1:05");
  EXPECT_EQ(cli::durationText(59.6), "1:00");
  EXPECT_EQ(cli::durationText(3723), "1:02:03");
  EXPECT_EQ(cli::durationText(-2), "0:00");
}

TEST(ProgressText, WhatDoesNotFitGoesInTurn) {
  ProgressReading reading;
  reading.done = 999999;
  reading.total = 1000000;
  reading.rowsPerSecond = 85234;
  reading.secondsLeft = 754;
  // At width 100 everything fits, bar included; 754 s shows as 12:34.
  const std::string full = progressText("Data", reading, 100);
  EXPECT_EQ(full.rfind("Data  999999/1000000 rows  [", 0), 0u) << full;
  EXPECT_NE(full.find("] 99%  85,200 rows/s  12:34 left"), std::string::npos) << full;
  EXPECT_LE(full.size(), 100u) << full;

  // As the width shrinks, the parts go in turn: the bar at 60, then the time left at 45, then the
  // rate at 30, while the name, counts and percentage stay.
  const std::string noBar = progressText("Data", reading, 60);
  EXPECT_EQ(noBar, "Data  999999/1000000 rows  99%  85,200 rows/s  12:34 left");
  EXPECT_EQ(progressText("Data", reading, 45), "Data  999999/1000000 rows  99%  85,200 rows/s");
  EXPECT_EQ(progressText("Data", reading, 30), "Data  999999/1000000 rows  99%");

  // A long name is cut on a character, never inside one.
  const std::string name = "Übersicht der Verkäufe im ersten Quartal";
  // At width 36 the name is shortened to its first nine characters plus '...'; 'Ü' takes two bytes
  // in UTF-8, so a cut by bytes alone could split it.
  const std::string cut = progressText(name, reading, 36);
  EXPECT_EQ(cut.rfind("Übersicht...  999999", 0), 0u) << cut;
}

}  // namespace
