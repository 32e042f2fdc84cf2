#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The process that holds a collector database's lock, as the kernel's lock
// table names it, and the one way to stop it from outside: only a process
// that is verifiably the user's own collector holding that lock gets a
// SIGTERM (on which a collector writes its buffer and exits). Every reader
// takes the /proc folder as an argument and never throws.
namespace CollectorLockHolder {

// The collector's executable name.
inline constexpr std::string_view collectorName = "quillmered";
// How long a stopped collector may take to let go of the lock.
inline constexpr std::chrono::seconds stopBound{20};

// The pid that took the granted flock of the file `lockFile` (its device and
// inode) by a text of the kernel's lock table (/proc/locks); waiting requests
// ("->") are passed over. None without such a line.
std::optional<int32_t> flockHolder(std::string_view locksText, const struct stat& lockFile);

// Why the process `pid` is not verifiably the user's own collector holding
// the lock file `lockFile`, or none when it is: every uid of the process is
// `user`, its executable is named quillmered, and one of its descriptors is
// open on that lock file.
std::optional<std::string> whyNotOwnCollector(const std::string& procRoot, int32_t pid, const struct stat& lockFile,
                                              uid_t user);

struct Holder {
  // The holding process, when the kernel's lock table names it.
  std::optional<int32_t> pid;
  // Why Quillmere may not stop it; none when it is the user's own collector.
  std::optional<std::string> unstoppable;

  friend bool operator==(const Holder&, const Holder&) = default;
};

// What holds the lock of the database at `databasePath`; none when nothing
// does.
std::optional<Holder> find(const std::string& procRoot, const std::string& databasePath, uid_t user);

// The sentence that says a collector records into the database, which one,
// and how to stop it, for a holder Quillmere may not stop (or could not).
std::string stopAdvice(const std::string& databasePath, const Holder& holder);

// Stops the holder of the database's lock when it is the user's own
// collector, and waits up to `bound` until the lock is free. The process is
// held by a pidfd and checked again through it, so that a pid reused
// meanwhile is never signalled. None when the lock is free at the end, else
// why it is not (stopAdvice of what holds it).
std::optional<std::string> stop(const std::string& procRoot, const std::string& databasePath, uid_t user,
                                std::chrono::milliseconds bound);

}  // namespace CollectorLockHolder
