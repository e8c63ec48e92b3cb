#pragma once

#include <QLockFile>
#include <memory>

// The marker that a copy of the program runs for this user: a lock file named
// "QuarrixConvertMutex" in the user's runtime folder, held for the life of the process and
// released by the system when the process ends, however it ends. A lock left by a copy that
// was killed is recognised as stale (its process is gone) and taken over.
class SingleInstanceGuard {
 public:
  SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process is the one copy; false when another copy holds the marker.
  bool acquired() const { return m_acquired; }

 private:
  std::unique_ptr<QLockFile> m_lock;
  bool m_acquired = false;
};
