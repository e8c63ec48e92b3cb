// The in-use and read-only tests of a workbook file, on real files in a scratch folder.

#include "excel/file_in_use.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using excel::FileUse;

class FileInUseTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "file_in_use_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_book = m_folder + "/Book one.xlsx";
    std::ofstream(m_book) << "workbook bytes";
  }
  void TearDown() override {
    for (int fd : m_fds) ::close(fd);
    std::filesystem::remove_all(m_folder);
  }

  int openBook(int flags = O_RDWR) {
    const int fd = ::open(m_book.c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    m_fds.push_back(fd);
    return fd;
  }

  static bool ofdLock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  }

  std::string m_folder;
  std::string m_book;
  std::vector<int> m_fds;
};

TEST_F(FileInUseTest, EachTraceOfAnotherUserIsFound) {
  struct Case {
    const char* name;
    std::function<void(FileInUseTest&)> arrange;
    FileUse expected;
  };
  const std::vector<Case> cases = {
      {"untouched file", [](FileInUseTest&) {}, FileUse::Free},
      {"file opened by another reader without a lock",
       [](FileInUseTest& t) { t.openBook(O_RDONLY); }, FileUse::Free},
      {"missing file", [](FileInUseTest& t) { std::filesystem::remove(t.m_book); },
       FileUse::CannotOpen},
      {"folder in the file's place",
       [](FileInUseTest& t) {
         std::filesystem::remove(t.m_book);
         std::filesystem::create_directory(t.m_book);
       },
       FileUse::CannotOpen},
      {"fifo in the file's place",
       [](FileInUseTest& t) {
         std::filesystem::remove(t.m_book);
         ASSERT_EQ(::mkfifo(t.m_book.c_str(), 0644), 0);
       },
       FileUse::CannotOpen},
      {"file marked read-only", [](FileInUseTest& t) { ::chmod(t.m_book.c_str(), 0444); },
       FileUse::CannotOpen},
      {"write lock on a byte range",
       [](FileInUseTest& t) { ASSERT_TRUE(ofdLock(t.openBook(), F_WRLCK)); },
       FileUse::AdvisoryLock},
      {"read lock (a reader that shares with readers only)",
       [](FileInUseTest& t) { ASSERT_TRUE(ofdLock(t.openBook(O_RDONLY), F_RDLCK)); },
       FileUse::AdvisoryLock},
      {"flock lock",
       [](FileInUseTest& t) { ASSERT_EQ(::flock(t.openBook(), LOCK_SH | LOCK_NB), 0); },
       FileUse::AdvisoryLock},
      {"LibreOffice lock file",
       [](FileInUseTest& t) { std::ofstream(t.m_folder + "/.~lock.Book one.xlsx#") << "x"; },
       FileUse::OfficeLockFile},
      {"Excel owner file", [](FileInUseTest& t) { std::ofstream(t.m_folder + "/~$Book one.xlsx"); },
       FileUse::OfficeLockFile},
      {"lock files of other workbooks",
       [](FileInUseTest& t) {
         std::ofstream(t.m_folder + "/.~lock.Book two.xlsx#") << "x";
         std::ofstream(t.m_folder + "/~$one.xlsx");
       },
       FileUse::Free},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    m_fds.clear();
    SetUp();
    c.arrange(*this);
    EXPECT_EQ(excel::fileUse(m_book), c.expected);
    EXPECT_EQ(excel::fileInUse(m_book), c.expected != FileUse::Free);
  }
}

// A classic POSIX lock belongs to a process: only another process's lock can be seen.
TEST_F(FileInUseTest, RecordLockOfAnotherProcessIsFound) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(m_book.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char ok = ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char done;
    (void)!::read(release[0], &done, 1);
    ::_exit(0);
  }
  char ok = '0';
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_EQ(excel::fileUse(m_book), FileUse::AdvisoryLock);
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_EQ(excel::fileUse(m_book), FileUse::Free);
}

// The probe takes a flock lock for a moment: it must give it back and change nothing.
TEST_F(FileInUseTest, ProbeLeavesNoLockAndNoChange) {
  const auto before = std::filesystem::last_write_time(m_book);
  EXPECT_EQ(excel::fileUse(m_book), FileUse::Free);
  EXPECT_EQ(::flock(openBook(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(std::filesystem::last_write_time(m_book), before);
  std::ifstream in(m_book);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "workbook bytes");
}

TEST_F(FileInUseTest, ReadOnlyMeansNotWritableOrNotExaminable) {
  const std::vector<std::pair<mode_t, bool>> modes = {
      {0644, false}, {0200, false}, {0444, true}, {0000, true}};
  for (const auto& [mode, readOnly] : modes) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(m_book.c_str(), mode), 0);
    EXPECT_EQ(excel::fileReadOnly(m_book), readOnly);
  }
  EXPECT_TRUE(excel::fileReadOnly(m_folder + "/missing.xls"));
  EXPECT_TRUE(excel::fileReadOnly(m_book + "/below a file.xls"));
}

}  // namespace
