#include "excel/process_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using excel::TerminateNamedProcess;

std::string uniqueName() {
  std::random_device random;
  return "qxterm_" + std::to_string(random()) + std::to_string(random());
}

// A world-readable temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qxproc_XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
    fs::permissions(m_path, fs::perms(0755));
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  // A copy of /bin/sleep called `name` (inside `subfolder` if given).
  fs::path sleeper(const std::string& name, const fs::path& subfolder = {}) const {
    fs::create_directories(m_path / subfolder);
    const fs::path copy = m_path / subfolder / name;
    fs::copy_file("/bin/sleep", copy);
    fs::permissions(copy, fs::perms(0755));
    return copy;
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

// A child process, killed and reaped when the test is done with it.
class Child {
 public:
  explicit Child(pid_t pid) : m_pid(pid) {}
  static Child spawn(const fs::path& program, std::vector<std::string> arguments = {"30"}) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    return Child(pid);
  }
  Child(Child&& other) : m_pid(std::exchange(other.m_pid, -1)) {}
  ~Child() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }

  pid_t pid() const { return m_pid; }
  // The wait status once the child has ended (reaping it), or nullopt if it still runs
  // after `timeout`.
  std::optional<int> ended(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }
  bool killed() {
    const std::optional<int> status = ended();
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
  }
  bool running() { return !ended(std::chrono::milliseconds(0)); }

 private:
  pid_t m_pid;
};

std::string exePath(pid_t pid) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

int openDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST(ProcessList, NameInAnyAsciiCaseEndsTheProcess) {
  TempFolder folder;
  const std::string name = uniqueName() + "_ab\xC3\xA9";  // ends in "é"
  std::string upper = name;
  std::string mixed = name;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] < 'a' || name[i] > 'z') continue;  // leaves the bytes of "é" alone
    upper[i] = static_cast<char>(name[i] - 'a' + 'A');
    if (i % 2 == 0) mixed[i] = upper[i];
  }
  const fs::path program = folder.sleeper(name);
  for (const std::string& asked : {name, upper, mixed}) {
    SCOPED_TRACE(asked);
    Child child = Child::spawn(program);
    EXPECT_EQ(TerminateNamedProcess(asked), excel::kTerminated);
    EXPECT_TRUE(child.killed());
  }
  // Only ASCII letters fold: "É" is not "é".
  Child child = Child::spawn(program);
  EXPECT_EQ(TerminateNamedProcess(upper.substr(0, upper.size() - 1) + "\x89"),
            excel::kNoSuchProcess);
  EXPECT_TRUE(child.running());
}

TEST(ProcessList, TwoMatchesEndOneAtATimeInProcOrder) {
  TempFolder folder;
  const std::string name = uniqueName();
  const fs::path program = folder.sleeper(name);
  Child a = Child::spawn(program);
  Child b = Child::spawn(program);
  std::vector<pid_t> order;
  DIR* proc = ::opendir("/proc");
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid == a.pid() || pid == b.pid()) order.push_back(pid);
  }
  ::closedir(proc);
  ASSERT_EQ(order.size(), 2u);
  Child& first = order[0] == a.pid() ? a : b;
  Child& second = order[0] == a.pid() ? b : a;

  EXPECT_EQ(TerminateNamedProcess(name), excel::kTerminated);
  EXPECT_TRUE(first.killed());
  EXPECT_TRUE(second.running());
  EXPECT_EQ(TerminateNamedProcess(name), excel::kTerminated);
  EXPECT_TRUE(second.killed());
  EXPECT_EQ(TerminateNamedProcess(name), excel::kNoSuchProcess);
}

TEST(ProcessList, NameLengthIsCheckedInCharacters) {
  const std::string e = "\xC3\xA9";
  std::string e260;
  for (int i = 0; i < 260; ++i) e260 += e;
  const struct {
    std::string name;
    int expected;
  } cases[] = {
      {"", excel::kBadName},
      {std::string(261, 'q'), excel::kBadName},
      {std::string(260, 'q'), excel::kNoSuchProcess},
      {e260, excel::kNoSuchProcess},  // 520 bytes, 260 characters
      {e260 + "q", excel::kBadName},
      {uniqueName(), excel::kNoSuchProcess},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminateNamedProcess(c.name), c.expected) << c.name.size() << " bytes";
  }
}

TEST(ProcessList, AnotherUsersProcessIsNeverConsidered) {
  if (::getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  constexpr uid_t kNobody = 65534;
  TempFolder folder;
  const std::string name = uniqueName();
  const fs::path program = folder.sleeper(name);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
      ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  Child other(pid);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (exePath(pid) != program && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(exePath(pid), program.string());

  EXPECT_EQ(TerminateNamedProcess(name), excel::kNoSuchProcess);
  EXPECT_TRUE(other.running());
}

TEST(ProcessList, DeletedExecutableKeepsItsName) {
  TempFolder folder;
  const std::string name = uniqueName();
  Child child = Child::spawn(folder.sleeper(name));
  fs::remove(folder.path() / name);
  EXPECT_EQ(TerminateNamedProcess(name), excel::kTerminated);
  EXPECT_TRUE(child.killed());
}

TEST(ProcessList, LongExecutablePathIsNotTruncated) {
  TempFolder folder;
  const std::string name = uniqueName() + std::string(200, 'x');
  const fs::path deep = fs::path(std::string(200, 'd')) / std::string(200, 'e') / "f";
  Child child = Child::spawn(folder.sleeper(name, deep));
  EXPECT_EQ(TerminateNamedProcess(name), excel::kTerminated);
  EXPECT_TRUE(child.killed());
}

// A zombie, and as root every kernel thread, has no executable to read. Matching such a
// process as "Unknown" would report a kill that ended nothing.
TEST(ProcessList, UnreadableNameNeverMatchesUnknown) {
  Child zombie = Child::spawn("/bin/true", {});
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie.pid()), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(TerminateNamedProcess("Unknown"), excel::kNoSuchProcess);
  EXPECT_EQ(TerminateNamedProcess("UNKNOWN"), excel::kNoSuchProcess);
}

// Run only as a copy of this executable under a unique name, by the test below.
TEST(ProcessListSelf, DISABLED_CallsWithItsOwnName) {
  EXPECT_EQ(TerminateNamedProcess(fs::read_symlink("/proc/self/exe").filename().string()),
            excel::kNoSuchProcess);
}

TEST(ProcessList, CallingProcessNeverEndsItself) {
  TempFolder folder;
  const fs::path copy = folder.path() / uniqueName();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::error_code error;
  fs::create_hard_link(self, copy, error);
  if (error) fs::copy_file(self, copy);
  Child child =
      Child::spawn(copy, {"--gtest_filter=ProcessListSelf.*", "--gtest_also_run_disabled_tests"});
  const std::optional<int> status = child.ended(std::chrono::seconds(20));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

TEST(ProcessList, EveryPathClosesItsDescriptors) {
  TempFolder folder;
  const std::string name = uniqueName();
  Child child = Child::spawn(folder.sleeper(name));
  const int before = openDescriptors();
  EXPECT_EQ(TerminateNamedProcess(""), excel::kBadName);
  EXPECT_EQ(TerminateNamedProcess(uniqueName()), excel::kNoSuchProcess);
  EXPECT_EQ(TerminateNamedProcess(name), excel::kTerminated);
  EXPECT_EQ(openDescriptors(), before);
}

// Out of descriptors, the list cannot be read: for /proc itself, or for a process in it
// (which must not be taken for a process that ended and make the result "not found").
TEST(ProcessList, ListThatCannotBeReadIsAFailure) {
  const int lowestFree = ::dup(0);
  ::close(lowestFree);
  for (const rlim_t limit : {rlim_t{0}, static_cast<rlim_t>(lowestFree + 1)}) {
    const std::string name = uniqueName();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit few{limit, limit};
      ::setrlimit(RLIMIT_NOFILE, &few);
      ::_exit(TerminateNamedProcess(name) == excel::kProcessListFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit;
  }
}

}  // namespace
