#include "cli/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
  const auto now = ProgressMeter::Clock::now();
  const ProgressReading reading = m_meter.update(label, done, total, now);
  // The line is redrawn a few times a second at most, but the last row's call always shows.
  if (m_shown && done != total && now - m_lastDrawn < kRedrawInterval) return;
  const std::string line =
      progressText(label, reading, static_cast<std::size_t>(terminalColumns(m_out)) - 1);
  std::fprintf(m_out, "\r%s\033[K", line.c_str());
  std::fflush(m_out);
  m_shown = true;
  m_lastDrawn = now;
}

void ProgressLine::clear() {
  if (!m_shown) return;
  std::fputs("\r\033[K", m_out);
  std::fflush(m_out);
  m_shown = false;
}

}  // namespace cli
