#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The process that holds a collector database's lock, as Quillmere sees it
// in /proc, and the one way to stop it from outside: only a process that is
// verifiably the user's own collector holding that lock gets a SIGTERM (on
// which a collector writes its buffer and exits). A process is named only
// where its descriptors show it holding the lock; the kernel's lock table
// names the process that took the lock, which may have ended since (its pid
// then names whatever process got it next). Every reader takes the /proc
// folder as an argument and never throws.
namespace CollectorLockHolder {

// The collector's executable name.
inline constexpr std::string_view collectorName = "quillmered";
// How long a stopped collector may take to let go of the lock.
inline constexpr std::chrono::seconds stopBound{20};

// The two files whose locks make a collector database's lock
// (CollectorLock): the flock of the lock file and the byte lock of the
// database file. None for one that is not there as a regular file.
struct LockedFiles {
  std::optional<struct stat> lockFile;
  std::optional<struct stat> database;
};

// The pid that took the granted flock of the file `lockFile` (its device and
// inode) by a text of the kernel's lock table (/proc/locks); waiting requests
// ("->") are passed over. None without such a line.
std::optional<int32_t> flockHolder(std::string_view locksText, const struct stat& lockFile);

// Whether a descriptor's fdinfo text shows it holding the database's lock:
// a "lock:" line of a granted flock of the lock file, or of a record lock of
// the database file that covers the byte the collector locks.
bool showsLock(std::string_view fdinfoText, const LockedFiles& files);

// Why the process `pid` is not verifiably the user's own collector holding
// the lock of `files`, or none when it is: every uid of the process is
// `user`, its executable is named quillmered, and its descriptors show it
// holding that lock.
std::optional<std::string> whyNotOwnCollector(const std::string& procRoot, int32_t pid, const LockedFiles& files,
                                              uid_t user);

// The name of the program that the process `pid` runs: its executable's
// name, else (another user's executable cannot be read) the name the process
// gives itself. None when neither can be read.
std::optional<std::string> programName(const std::string& procRoot, int32_t pid);

struct Holder {
  // The holding process, only where Quillmere sees it hold the lock.
  std::optional<int32_t> pid;
  // Why Quillmere may not stop it; none when it is the user's own collector.
  std::optional<std::string> unstoppable;
  // The program it runs (programName), when that can be told.
  std::optional<std::string> program;
  // Without a pid: the holder is one of the processes whose descriptors
  // Quillmere may not read, and every one of them runs as another user.
  bool anotherUser = false;

  // A process Quillmere sees holding the lock runs another program than
  // Quillmere's collector (a renamed copy of the collector included): it
  // holds the database, and records nothing into it that Quillmere knows of.
  bool isOtherProgram() const { return pid && program && *program != collectorName; }
  // Quillmere sees a collector holding the lock; only then may a text say
  // that a collector records into the database.
  bool isSeenCollector() const { return pid && !isOtherProgram(); }

  friend bool operator==(const Holder&, const Holder&) = default;
};

// How a person knows the holder: "flock (pid 4242)" for another program,
// "pid 4242" when the program cannot be told, "a program Quillmere cannot
// see" without a pid.
std::string describe(const Holder& holder);

// What holds the lock of the database at `databasePath`; none when nothing
// does. The process the lock table names is the holder while its
// descriptors show the lock; otherwise (it ended, or let a program it
// started keep the lock) any other process whose descriptors show it is.
// Without one, the holder is a process Quillmere cannot see.
std::optional<Holder> find(const std::string& procRoot, const std::string& databasePath, uid_t user);

// The sentence that says what holds the database's lock, for a holder that
// is not a collector Quillmere sees: another program, named, with its pid,
// or a program Quillmere cannot see (and whether it is another user's).
std::string heldSentence(const Holder& holder);

// The sentence that says what holds the database (another program, named, a
// collector, or a program Quillmere cannot see), which process it is and how
// to stop it, for a holder Quillmere may not stop (or could not).
std::string stopAdvice(const std::string& databasePath, const Holder& holder);

// Stops the holder of the database's lock when it is the user's own
// collector, and waits up to `bound` until the lock is free. The process is
// held by a pidfd and checked again through it, so that a pid reused
// meanwhile is never signalled. None when the lock is free at the end, else
// why it is not (stopAdvice of what holds it).
std::optional<std::string> stop(const std::string& procRoot, const std::string& databasePath, uid_t user,
                                std::chrono::milliseconds bound);

}  // namespace CollectorLockHolder
