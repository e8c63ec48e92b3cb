#include "cli/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t g_questionInterrupted = 0;

void noteQuestionInterrupted(int) { g_questionInterrupted = 1; }

// Closes the terminal and puts back its settings and the SIGINT disposition on every way
// out of a question: a password prompt must never leave the terminal without echo.
class QuestionScope {
 public:
  explicit QuestionScope(int fd) : m_fd(fd) {
    struct sigaction interrupt = {};
    interrupt.sa_handler = noteQuestionInterrupted;
    sigemptyset(&interrupt.sa_mask);
    g_questionInterrupted = 0;
    m_signalSaved = sigaction(SIGINT, &interrupt, &m_previousSignal) == 0;
  }
  ~QuestionScope() {
    if (m_echoSaved) tcsetattr(m_fd, TCSAFLUSH, &m_savedSettings);
    ::close(m_fd);
    if (m_signalSaved) sigaction(SIGINT, &m_previousSignal, nullptr);
    // Ctrl-C during a question means what it means anywhere else in the program.
    if (g_questionInterrupted) std::raise(SIGINT);
  }
  QuestionScope(const QuestionScope&) = delete;
  QuestionScope& operator=(const QuestionScope&) = delete;

  void hideInput() {
    if (tcgetattr(m_fd, &m_savedSettings) != 0) return;
    termios quiet = m_savedSettings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_echoSaved = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
  }

 private:
  int m_fd;
  termios m_savedSettings = {};
  bool m_echoSaved = false;
  struct sigaction m_previousSignal = {};
  bool m_signalSaved = false;
};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads up to the line feed. Waits in poll(), which a signal always interrupts whatever
// SA_RESTART says, so that Ctrl-C ends the wait.
std::optional<std::string> readLine(int fd) {
  std::string line;
  for (;;) {
    pollfd wait = {fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, -1);
    if (g_questionInterrupted) return std::nullopt;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int terminalColumns(std::FILE* out) {
  winsize size = {};
  if (::ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

// The first `columns` characters of UTF-8 `text` (never a broken character); sheet names
// are not ASCII in general.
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

}  // namespace

bool canAskOnTerminal() {
  if (!::isatty(STDIN_FILENO)) return false;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> askOnTerminal(std::string_view prompt, bool echo) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QuestionScope scope(fd);
  // Echo goes off before the prompt appears: whatever is typed once it shows stays hidden.
  if (!echo) scope.hideInput();
  writeAll(fd, prompt);
  std::optional<std::string> answer = readLine(fd);
  // The user's Enter was not echoed, or Ctrl-C left the cursor after the prompt.
  if (!echo || !answer) writeAll(fd, "\n");
  return answer;
}

ProgressLine::ProgressLine(std::FILE* out) : m_out(out), m_enabled(::isatty(fileno(out)) != 0) {}

void ProgressLine::show(std::string_view label, std::uint32_t done, std::uint32_t total) {
  if (!m_enabled) return;
  total = std::max(total, 1u);
  done = std::min(done, total);
  const std::size_t width = static_cast<std::size_t>(terminalColumns(m_out)) - 1;

  const std::size_t labelLimit = width / 3;
  std::size_t labelColumns = 0;
  std::string line(leadingCharacters(label, labelLimit, labelColumns));
  if (line.size() < label.size()) {
    line = leadingCharacters(label, labelLimit - 3, labelColumns);
    line += "...";
    labelColumns += 3;
  }
  const std::string counts = "  " + std::to_string(done) + "/" + std::to_string(total) + " rows  ";
  const unsigned percent = static_cast<unsigned>(100ull * done / total);
  const std::string tail = " " + std::to_string(percent) + "%";
  line += counts;
  const std::size_t used = labelColumns + counts.size() + tail.size() + 2;
  if (width > used + 10) {
    const std::size_t barWidth = std::min<std::size_t>(width - used, 50);
    const std::size_t filled = barWidth * done / total;
    line += '[';
    line.append(filled, '#');
    line.append(barWidth - filled, '.');
    line += ']';
  }
  line += tail;
  std::fprintf(m_out, "\r%s\033[K", line.c_str());
  std::fflush(m_out);
  m_shown = true;
}

void ProgressLine::clear() {
  if (!m_shown) return;
  std::fputs("\r\033[K", m_out);
  std::fflush(m_out);
  m_shown = false;
}

}  // namespace cli
