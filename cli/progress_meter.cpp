#include "cli/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {
namespace {

// How long the first rate is averaged over before it is shown.
constexpr double kWarmUpSeconds = 0.5;
// The time constant of the rate's exponential average.
constexpr double kSmoothingSeconds = 2.0;
// Times left beyond this are not worth showing (a stalled or crawling server).
constexpr double kLongestTimeLeft = 100.0 * 3600;

double secondsBetween(ProgressMeter::Clock::time_point from, ProgressMeter::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The first `columns` characters of UTF-8 `text` (never a broken character); sheet names
// are not ASCII in general. `taken` receives how many characters that is.
std::string_view leadingCharacters(std::string_view text, std::size_t columns, std::size_t& taken) {
  taken = 0;
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (taken == columns) break;
    ++taken;
    end = next;
  }
  return text.substr(0, end);
}

std::string withSeparators(unsigned long long value) {
  std::string digits = std::to_string(value);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

}  // namespace

ProgressReading ProgressMeter::update(std::string_view label, std::uint32_t done,
                                      std::uint32_t total, Clock::time_point now) {
  if (!m_started || label != m_label || done < m_lastDone) {
    m_label = label;
    m_started = true;
    m_firstTime = m_lastTime = now;
    m_firstDone = m_lastDone = done;
    m_firstTotal = total;
    m_estimated = false;
    m_rate.reset();
  }
  if (total != m_firstTotal) m_estimated = true;
  // The first average starts when the rows start moving, not at a call made before the
  // worksheet's table was even created.
  if (!m_rate && done == m_firstDone) m_firstTime = m_lastTime = now;

  const double sinceLast = secondsBetween(m_lastTime, now);
  if (sinceLast > 0) {
    if (!m_rate) {
      const double sinceFirst = secondsBetween(m_firstTime, now);
      if (sinceFirst >= kWarmUpSeconds) m_rate = (done - m_firstDone) / sinceFirst;
    } else {
      const double recent = (done - m_lastDone) / sinceLast;
      *m_rate += (1.0 - std::exp(-sinceLast / kSmoothingSeconds)) * (recent - *m_rate);
    }
    m_lastTime = now;
    m_lastDone = done;
  }

  ProgressReading reading;
  reading.done = done;
  reading.total = total;
  reading.estimated = m_estimated;
  reading.rowsPerSecond = m_rate;
  if (m_rate && *m_rate > 0 && done < total) {
    const double left = (total - done) / *m_rate;
    if (left <= kLongestTimeLeft) reading.secondsLeft = left;
  }
  return reading;
}

std::string durationText(double seconds) {
  const auto whole = static_cast<unsigned long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

std::string rateText(double rowsPerSecond) {
  double rounded = std::max(rowsPerSecond, 0.0);
  if (rounded >= 1000) {
    const double unit = std::pow(10.0, std::floor(std::log10(rounded)) - 2);
    rounded = std::round(rounded / unit) * unit;
  }
  return withSeparators(static_cast<unsigned long long>(std::llround(rounded))) + " rows/s";
}

std::string progressText(std::string_view label, const ProgressReading& reading,
                         std::size_t width) {
  // Without a total (none known yet) the rows are counted alone, as past one.
  const bool exceeded = reading.done > reading.total || reading.total == 0;
  std::string counts = "  " + std::to_string(reading.done);
  if (!exceeded)
    counts += "/" + std::string(reading.estimated ? "~" : "") + std::to_string(reading.total);
  counts += " rows";
  std::string percent;
  if (!exceeded) {
    const std::uint32_t total = std::max(reading.total, 1u);
    percent = "  " + std::to_string(100ull * reading.done / total) + "%";
  }
  std::string rate = reading.rowsPerSecond ? "  " + rateText(*reading.rowsPerSecond) : "";
  std::string left =
      reading.secondsLeft && !exceeded ? "  " + durationText(*reading.secondsLeft) + " left" : "";

  const std::size_t labelLimit = std::max<std::size_t>(width / 3, 4);
  std::size_t labelColumns = 0;
  std::string line(leadingCharacters(label, labelLimit, labelColumns));
  if (line.size() < label.size()) {
    line = leadingCharacters(label, labelLimit - 3, labelColumns);
    line += "...";
    labelColumns += 3;
  }
  // Counts and rate are ASCII: their sizes are their columns.
  auto used = [&] {
    return labelColumns + counts.size() + percent.size() + rate.size() + left.size();
  };
  if (used() > width) left.clear();
  if (used() > width) rate.clear();

  line += counts;
  // The bar takes what room is left, from 10 to 50 columns inside its brackets; the percent
  // follows it after one space instead of two.
  if (!exceeded && width >= used() + 13) {
    const std::size_t barWidth = std::min<std::size_t>(width - used() - 3, 50);
    const std::uint32_t total = std::max(reading.total, 1u);
    const std::size_t filled =
        static_cast<std::size_t>(barWidth * std::uint64_t{reading.done} / total);
    line += "  [";
    line.append(filled, '#');
    line.append(barWidth - filled, '.');
    line += ']';
    percent.erase(0, 1);
  }
  line += percent;
  line += rate;
  line += left;
  return line;
}

}  // namespace cli
