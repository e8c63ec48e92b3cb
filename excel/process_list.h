#pragma once

#include <cstddef>
#include <string_view>

namespace excel {

// Results of TerminateNamedProcess.
inline constexpr int kTerminated = 0;           // a process was found and killed
inline constexpr int kTerminateFailed = 602;    // found and opened, but the kill was refused
inline constexpr int kNoSuchProcess = 603;      // no process of this user has that name
inline constexpr int kOpenFailed = 604;         // found, but it ended before it could be opened
inline constexpr int kBadName = 632;            // empty, or longer than kMaxProcessNameLength
inline constexpr int kProcessListFailed = 701;  // the process list could not be read

// Longest name accepted, in characters (not bytes) of UTF-8.
inline constexpr std::size_t kMaxProcessNameLength = 260;

// Forcibly ends (SIGKILL) the first process, in the order /proc lists them, that belongs to
// the calling user (its real uid is getuid()) and whose executable's base name equals `name`
// with ASCII letters compared case-insensitively; other bytes must be equal. A process whose
// executable cannot be read (a zombie, a kernel thread, a process that may not be examined)
// has no name and never matches, so that no call can end a process nobody named. The
// calling process is never a candidate: ending itself would never return a result (a
// program that means to end itself does so directly). The process is opened as a pidfd and checked again through it
// before the kill, so a reused process id never ends an unrelated process.
// Returns one of the codes above; never throws, keeps no state, closes every descriptor it
// opens, and may be called from any thread.
int TerminateNamedProcess(std::string_view name) noexcept;

}  // namespace excel
