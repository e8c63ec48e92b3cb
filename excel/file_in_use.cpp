#include "excel/file_in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "excel/file_descriptor.h"

namespace excel {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// An fcntl lock of any other open file description that would conflict with a write lock
// on the whole file. F_OFD_GETLK sees both OFD locks and classic POSIX locks of other
// processes; the classic query stands in on a kernel without OFD locks.
bool recordLockHeld(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  probe.l_pid = 0;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) {
    probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0) return false;
  }
  return probe.l_type != F_UNLCK;
}

// flock locks are invisible to fcntl queries: the only way to see one is to try to take it.
bool wholeFileLockHeld(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

bool officeLockFileBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  return exists(folder + ".~lock." + name + "#") || exists(folder + "~$" + name);
}

}  // namespace

FileUse fileUse(const std::string& path) {
  if (fileReadOnly(path)) return FileUse::CannotOpen;
  // Non-blocking, so that a FIFO or device put in a workbook's place cannot hang the caller.
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return FileUse::CannotOpen;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return FileUse::CannotOpen;
  if (recordLockHeld(fd.get()) || wholeFileLockHeld(fd.get())) return FileUse::AdvisoryLock;
  if (officeLockFileBeside(path)) return FileUse::OfficeLockFile;
  return FileUse::Free;
}

bool fileInUse(const std::string& path) { return fileUse(path) != FileUse::Free; }

bool fileReadOnly(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace excel
