#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What quarrix-cli's progress line says of a worksheet's rows: how many of how many, how fast
// and how long still. Plain computation, apart from the terminal, so that it can be checked.
namespace cli {

// One reading of the meter, what the progress line shows.
struct ProgressReading {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  // The total moved during the worksheet: it is the conversion's estimate, not the count the
  // file declares.
  bool estimated = false;
  // Rows per second, smoothed; absent until enough time has passed to tell.
  std::optional<double> rowsPerSecond;
  // Seconds until `total` at that rate; absent without a rate, or once `done` reached the
  // total (an estimate the rows went past gives no time left).
  std::optional<double> secondsLeft;
};

// Follows the progress calls of one worksheet after another. The rate is an exponential
// average of the rates between calls, over a couple of seconds, so that the line does not
// jump with each batch the server takes; it starts as the plain average of the first half
// second once the rows move.
class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // A call for `label` (the worksheet) at `now`. A new label, or rows going back (the
  // worksheet read again), start the meter afresh.
  ProgressReading update(std::string_view label, std::uint32_t done, std::uint32_t total,
                         Clock::time_point now);

 private:
  std::string m_label;
  bool m_started = false;
  Clock::time_point m_firstTime, m_lastTime;
  std::uint32_t m_firstDone = 0, m_lastDone = 0;
  std::uint32_t m_firstTotal = 0;
  bool m_estimated = false;
  std::optional<double> m_rate;
};

// "1:05" for 65 seconds, "1:02:03" past the hour.
std::string durationText(double seconds);
// Rows per second to three significant digits, so that the last digits do not flicker:
// "85,200 rows/s", "1,230,000 rows/s", "512 rows/s".
std::string rateText(double rowsPerSecond);

// The line for `reading` of `label` in at most `width` columns:
// "LABEL  DONE/TOTAL rows  [####....] P%  RATE rows/s  T left", with "~" before an estimated
// total, and "LABEL  DONE rows  RATE rows/s" once the rows went past the total (or while no
// total is known, 0). What does not fit goes: the bar first, then the time left, then the
// rate; a long label is cut with "...". The line is never wider than `width` unless the label,
// the counts and the percent alone are.
std::string progressText(std::string_view label, const ProgressReading& reading, std::size_t width);

}  // namespace cli
