#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/progress_meter.h"

// What quarrix-cli does with the user's terminal: questions asked on it and the progress
// bar drawn on it. Everything here is for the main thread only.
namespace cli {

// True when questions can be asked: standard input is a terminal and the process has a
// controlling terminal to ask on. A script with its input redirected is never asked.
bool canAskOnTerminal();

// Writes `prompt` to the controlling terminal and reads one line from it, returned without
// its line ending. With `echo` false nothing typed is shown, and the terminal's settings
// are restored whatever happens. Returns nothing when there is no terminal, at the end of
// input, or when the user pressed Ctrl-C (which then interrupts only the question; the
// caller decides what that means).
std::optional<std::string> askOnTerminal(std::string_view prompt, bool echo);

// One line of progress redrawn in place on a terminal: a label, "row/last row", a bar, the
// rate and the time left (see progressText), redrawn at most ten times a second. Does
// nothing at all when `out` is not a terminal, so that logs and pipes stay clean. Owns no
// stream; `out` must outlive it.
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* out);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return m_enabled; }
  // Draws (or redraws) the line for `done` of `total` rows of `label`. `total` may be an
  // estimate that moves, and `done` may pass it.
  void show(std::string_view label, std::uint32_t done, std::uint32_t total);
  // Removes the line, so that other output starts on a clean line. Harmless when no line
  // is shown.
  void clear();

 private:
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  std::FILE* m_out;
  bool m_enabled;
  bool m_shown = false;
  ProgressMeter m_meter;
  ProgressMeter::Clock::time_point m_lastDrawn;
};

}  // namespace cli
