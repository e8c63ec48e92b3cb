#pragma once

#include <string>

namespace excel {

// Why a workbook file may not be taken for a conversion, as far as Linux can tell. A file
// open in another program cannot be refused a second open here (Windows refuses it), so
// the test looks for the traces such a program leaves.
enum class FileUse {
  Free,            // none of the reasons below
  CannotOpen,      // missing, a folder or other non-regular file, or not writable
  AdvisoryLock,    // another open file holds an fcntl (POSIX or OFD) or flock lock on it
  OfficeLockFile,  // ".~lock.NAME#" (LibreOffice) or "~$NAME" (Excel) stands beside it
};

// Examines the file at `path` (UTF-8) in this order: it must be a regular file that this
// user may open for reading and writing and that carries at least one write permission bit
// (so that a file marked read-only counts for root too); no other open file description
// may hold an advisory lock on it (fcntl F_OFD_GETLK for record locks, a non-blocking
// flock probe for whole-file locks); no office suite's lock file may stand beside it.
// Returns the first reason found. The file is opened and closed again, never changed, and
// a flock probe that succeeds is released at once. Any thread; no state.
FileUse fileUse(const std::string& path);

// fileUse(path) != FileUse::Free: the login step's and the conversion's in-use test.
bool fileInUse(const std::string& path);

// True when this user may not write the file at `path` (UTF-8), or when it cannot be
// examined (missing, no permission to look): access(W_OK) refuses it, or the file has no
// write permission bit at all (root may write anything, but a file nobody may write is
// meant to be read-only). Any thread; no state.
bool fileReadOnly(const std::string& path);

}  // namespace excel
