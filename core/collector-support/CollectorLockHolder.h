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

// The name of the program that the process `pid` runs: its executable's
// name, else (another user's executable cannot be read) the name the process
// gives itself. None when neither can be read.
std::optional<std::string> programName(const std::string& procRoot, int32_t pid);

struct Holder {
  // The holding process, when the kernel's lock table names it.
  std::optional<int32_t> pid;
  // Why Quillmere may not stop it; none when it is the user's own collector.
  std::optional<std::string> unstoppable;
  // The program it runs (programName), when that can be told.
  std::optional<std::string> program;

  // A process named by the system runs another program than Quillmere's
  // collector (a renamed copy of the collector included): it holds the
  // database, and records nothing into it that Quillmere knows of.
  bool isOtherProgram() const { return pid && program && *program != collectorName; }

  friend bool operator==(const Holder&, const Holder&) = default;
};

// How a person knows the holder: "flock (pid 4242)" for another program,
// "pid 4242" when the program cannot be told, "a process the system does not
// name" without a pid.
std::string describe(const Holder& holder);

// What holds the lock of the database at `databasePath`; none when nothing
// does. Where the process the lock table names has ended, a process that
// keeps the lock file open (one that inherited its descriptor) holds it.
std::optional<Holder> find(const std::string& procRoot, const std::string& databasePath, uid_t user);

// The sentence that says what holds the database (another program, named, or
// a collector), which process it is and how to stop it, for a holder
// Quillmere may not stop (or could not).
std::string stopAdvice(const std::string& databasePath, const Holder& holder);

// Stops the holder of the database's lock when it is the user's own
// collector, and waits up to `bound` until the lock is free. The process is
// held by a pidfd and checked again through it, so that a pid reused
// meanwhile is never signalled. None when the lock is free at the end, else
// why it is not (stopAdvice of what holds it).
std::optional<std::string> stop(const std::string& procRoot, const std::string& databasePath, uid_t user,
                                std::chrono::milliseconds bound);

}  // namespace CollectorLockHolder
