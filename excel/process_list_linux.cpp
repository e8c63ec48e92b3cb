#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "convert/utf8.h"
#include "excel/process_list.h"

namespace excel {
namespace {

// Owns one descriptor for the length of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return m_fd >= 0; }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

// What a /proc/PID directory says about its process, measured against the name looked for.
enum class Identity {
  Matches,  // this user's process with that executable name
  Differs,  // another user's, another name, or no readable name
  Gone,     // the process has ended (or is a zombie) since it was listed
  Failed,   // the system refused to tell (out of descriptors or memory)
};

bool processEnded(int error) { return error == ENOENT || error == ESRCH; }

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Only all-digit entries of /proc are processes; "self", "sys" and the like are not.
std::optional<pid_t> parsePid(std::string_view entry) {
  pid_t pid = 0;
  const char* end = entry.data() + entry.size();
  const auto [stop, error] = std::from_chars(entry.data(), end, pid);
  if (entry.empty() || error != std::errc() || stop != end || pid <= 0) return std::nullopt;
  return pid;
}

// The real uid is the first of the four ids on the "Uid:" line of /proc/PID/status.
Identity readRealUid(int processDir, uid_t& uid) {
  const Descriptor status(::openat(processDir, "status", O_RDONLY | O_CLOEXEC));
  if (!status.valid()) return processEnded(errno) ? Identity::Gone : Identity::Failed;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(status.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return processEnded(errno) ? Identity::Gone : Identity::Failed;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  std::size_t line = text.rfind("\nUid:");
  if (line == std::string::npos) return Identity::Failed;
  std::size_t pos = line + 5;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + pos, end, uid);
  if (error != std::errc() || stop == text.data() + pos) return Identity::Failed;
  return Identity::Matches;
}

// The base name of /proc/PID/exe. The link can be longer than any fixed buffer (deep
// folders), and readlink truncates silently, so the buffer grows until the link fits.
Identity readExecutableName(int processDir, std::string& name) {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(processDir, "exe", path.data(), path.size());
    // A process that cannot be examined has no name here: matching it as "Unknown" would
    // end processes nobody named (zombies, kernel threads, processes between two programs).
    if (length < 0) return processEnded(errno) ? Identity::Gone : Identity::Differs;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  // The kernel marks an executable removed since it was started; the process keeps the name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  name = path.substr(path.rfind('/') + 1);
  return Identity::Matches;
}

Identity examine(int processDir, uid_t user, const std::string& target) {
  uid_t uid = 0;
  const Identity owner = readRealUid(processDir, uid);
  if (owner != Identity::Matches) return owner;
  if (uid != user) return Identity::Differs;
  std::string name;
  const Identity named = readExecutableName(processDir, name);
  if (named != Identity::Matches) return named;
  return upperAscii(name) == target ? Identity::Matches : Identity::Differs;
}

int terminateFirstNamed(std::string_view name) {
  if (name.empty() || utf8::characterCount(name) > kMaxProcessNameLength) return kBadName;
  const std::string target = upperAscii(name);
  const uid_t user = ::getuid();
  const pid_t self = ::getpid();

  const DirectoryHandle proc(::opendir("/proc"));
  if (!proc) return kProcessListFailed;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(proc.get());
    if (entry == nullptr) return errno == 0 ? kNoSuchProcess : kProcessListFailed;
    const std::optional<pid_t> pid = parsePid(entry->d_name);
    if (!pid || *pid == self) continue;

    // The directory descriptor stays bound to this process even if its id is reused later,
    // so everything read through it describes the process that was listed.
    const Descriptor processDir(
        ::openat(::dirfd(proc.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!processDir.valid()) {
      if (processEnded(errno)) continue;
      return kProcessListFailed;
    }
    const Identity listed = examine(processDir.get(), user, target);
    if (listed == Identity::Failed) return kProcessListFailed;
    if (listed != Identity::Matches) continue;

    const Descriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    if (!handle.valid()) return kOpenFailed;
    // The id may have passed to another process between the listing and pidfd_open. If the
    // listed process still answers now, the pidfd holds it; it may also have run another
    // program meanwhile, so its owner and name are checked again.
    switch (examine(processDir.get(), user, target)) {
      case Identity::Matches:
        break;
      case Identity::Differs:
        continue;
      case Identity::Gone:
      case Identity::Failed:
        return kOpenFailed;
    }
    if (::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0) != 0) {
      return kTerminateFailed;
    }
    return kTerminated;
  }
}

}  // namespace

int TerminateNamedProcess(std::string_view name) noexcept {
  try {
    return terminateFirstNamed(name);
  } catch (...) {
    // Only memory for the names can run out; the list was then not fully read.
    return kProcessListFailed;
  }
}

}  // namespace excel
