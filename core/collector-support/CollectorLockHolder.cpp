#include "core/collector-support/CollectorLockHolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <csignal>
#include <climits>
#include <limits>
#include <thread>
#include <vector>

#include "core/collector-support/CollectorLock.h"
#include "platform/linux/ProcFiles.h"

namespace CollectorLockHolder {

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";
constexpr auto stopPoll = std::chrono::milliseconds(50);

template <typename Number>
std::optional<Number> number(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "fe:00:10953745": major and minor in hex, the inode in decimal.
bool sameFile(std::string_view field, const struct stat& file) {
  const size_t first = field.find(':');
  const size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
  if (second == std::string_view::npos) {
    return false;
  }
  const auto majorNumber = number<unsigned int>(field.substr(0, first), 16);
  const auto minorNumber = number<unsigned int>(field.substr(first + 1, second - first - 1), 16);
  const auto inode = number<uint64_t>(field.substr(second + 1));
  return majorNumber && minorNumber && inode && *majorNumber == major(file.st_dev) &&
         *minorNumber == minor(file.st_dev) && *inode == static_cast<uint64_t>(file.st_ino);
}

// One granted lock as the kernel writes it in its lock table and in a
// descriptor's fdinfo: "1: FLOCK  ADVISORY  WRITE 812 fe:00:10953745 0 EOF".
// Waiting requests ("1: -> FLOCK …") are none.
struct LockLine {
  std::string_view kind;
  std::string_view pid;
  std::string_view file;
  std::string_view start;
  std::string_view end;
};

std::optional<LockLine> grantedLock(std::string_view line) {
  const std::optional<std::string_view> kind = platform::procfs::word(line, 1);
  const std::optional<std::string_view> end = platform::procfs::word(line, 7);
  if (!kind || *kind == "->" || !end) {
    return std::nullopt;
  }
  return LockLine{*kind, *platform::procfs::word(line, 4), *platform::procfs::word(line, 5),
                  *platform::procfs::word(line, 6), *end};
}

// The lines of a text, each passed to `visit` until it returns true.
template <typename Visit>
bool anyLine(std::string_view text, Visit visit) {
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    if (visit(rest.substr(0, end))) {
      return true;
    }
    rest = rest.substr(std::min(end + 1, rest.size()));
  }
  return false;
}

// Whether a record lock's range ("<start> <end>", end "EOF" for the rest of
// the file) covers the collector's lock byte.
bool coversLockByte(const LockLine& lock) {
  const auto start = number<uint64_t>(lock.start);
  const auto end = lock.end == "EOF" ? std::optional<uint64_t>(std::numeric_limits<uint64_t>::max()) : number<uint64_t>(lock.end);
  const auto byte = static_cast<uint64_t>(CollectorLock::byteLockOffset);
  return start && end && *start <= byte && byte <= *end;
}

std::string processFolder(const std::string& procRoot, int32_t pid) {
  return procRoot + "/" + std::to_string(pid);
}

// The uids of a status text's "Uid:" line (real, effective, saved, file
// system); empty when there is none to read.
std::vector<uid_t> uids(const std::string& status) {
  std::vector<uid_t> ids;
  const std::optional<std::string_view> line = platform::procfs::keyedValue(status, "Uid");
  for (size_t index = 0; line; ++index) {
    const std::optional<std::string_view> id = platform::procfs::word(*line, index);
    if (!id) {
      break;
    }
    const std::optional<uid_t> value = number<uid_t>(*id);
    if (!value) {
      return {};
    }
    ids.push_back(*value);
  }
  return ids;
}

std::optional<std::string> executableName(const std::string& folder) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
    return std::nullopt;
  }
  std::string_view path(target, static_cast<size_t>(length));
  if (path.ends_with(deletedSuffix)) {
    path.remove_suffix(deletedSuffix.size());
  }
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether the descriptors of the process in `folder` show it holding the
// lock; none when they cannot be read (another user's process, one that
// ended).
std::optional<bool> seenHolding(const std::string& folder, const LockedFiles& files) {
  DIR* descriptors = ::opendir((folder + "/fdinfo").c_str());
  if (descriptors == nullptr) {
    return std::nullopt;
  }
  // The lock lines follow the first few lines of a file's fdinfo.
  char text[4096];
  bool holding = false;
  while (const dirent* entry = ::readdir(descriptors)) {
    if (!number<int>(entry->d_name)) {
      continue;
    }
    const ssize_t length = platform::procfs::readAt(::dirfd(descriptors), entry->d_name, text, sizeof text);
    if (length > 0 && showsLock(std::string_view(text, static_cast<size_t>(length)), files)) {
      holding = true;
      break;
    }
  }
  ::closedir(descriptors);
  return holding;
}

// A file's status when it is a regular file (the lock is never taken
// through a link to its lock file; the database's own link is followed).
std::optional<struct stat> regularFile(const std::string& path, bool followed) {
  struct stat status {};
  if ((followed ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return status;
}

LockedFiles lockedFiles(const std::string& databasePath) {
  return {regularFile(CollectorLock::lockPath(databasePath), false), regularFile(databasePath, true)};
}

std::optional<int32_t> holderPid(const std::string& procRoot, const struct stat& lockFile) {
  const std::optional<std::string> locks = platform::procfs::readSmallFile(procRoot + "/locks");
  return locks ? flockHolder(*locks, lockFile) : std::nullopt;
}

Holder seenHolder(const std::string& procRoot, int32_t pid, const LockedFiles& files, uid_t user) {
  return {pid, whyNotOwnCollector(procRoot, pid, files, user), programName(procRoot, pid), false};
}

// "A program Quillmere cannot see holds <what>", and whose it is where that
// is known.
std::string unseenHolding(const Holder& holder, const std::string& what) {
  return "A program Quillmere cannot see holds " + what +
         (holder.anotherUser ? ", and it belongs to another user" : std::string());
}

std::string seconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

std::optional<int32_t> flockHolder(std::string_view locksText, const struct stat& lockFile) {
  std::optional<int32_t> holder;
  anyLine(locksText, [&](std::string_view line) {
    const std::optional<LockLine> lock = grantedLock(line);
    if (!lock || lock->kind != "FLOCK" || !sameFile(lock->file, lockFile)) {
      return false;
    }
    // A lock whose process the reader's pid namespace cannot name shows 0
    // (an open file description's lock, -1).
    if (const auto pid = number<int32_t>(lock->pid); pid && *pid > 0) {
      holder = pid;
      return true;
    }
    return false;
  });
  return holder;
}

bool showsLock(std::string_view fdinfoText, const LockedFiles& files) {
  constexpr std::string_view prefix = "lock:";
  return anyLine(fdinfoText, [&](std::string_view line) {
    if (!line.starts_with(prefix)) {
      return false;
    }
    const std::optional<LockLine> lock = grantedLock(line.substr(prefix.size()));
    if (!lock) {
      return false;
    }
    if (lock->kind == "FLOCK") {
      return files.lockFile && sameFile(lock->file, *files.lockFile);
    }
    return (lock->kind == "POSIX" || lock->kind == "OFDLCK") && files.database &&
           sameFile(lock->file, *files.database) && coversLockByte(*lock);
  });
}

std::optional<std::string> programName(const std::string& procRoot, int32_t pid) {
  const std::string folder = processFolder(procRoot, pid);
  if (std::optional<std::string> name = executableName(folder)) {
    return name;
  }
  const std::optional<std::string> status = platform::procfs::readSmallFile(folder + "/status");
  const std::optional<std::string_view> name = status ? platform::procfs::keyedValue(*status, "Name") : std::nullopt;
  return name && !name->empty() ? std::optional<std::string>(*name) : std::nullopt;
}

std::string describe(const Holder& holder) {
  if (!holder.pid) {
    return "a program Quillmere cannot see";
  }
  const std::string pid = "pid " + std::to_string(*holder.pid);
  return holder.program ? *holder.program + " (" + pid + ")" : pid;
}

std::optional<std::string> whyNotOwnCollector(const std::string& procRoot, int32_t pid, const LockedFiles& files,
                                              uid_t user) {
  const std::string folder = processFolder(procRoot, pid);
  const std::optional<std::string> status = platform::procfs::readSmallFile(folder + "/status");
  if (!status) {
    return "it is no longer running";
  }
  const std::vector<uid_t> ids = uids(*status);
  if (ids.empty() || std::any_of(ids.begin(), ids.end(), [user](uid_t id) { return id != user; })) {
    return "it does not run as this user alone";
  }
  const std::optional<std::string> name = executableName(folder);
  if (!name) {
    return "its program cannot be told";
  }
  if (*name != collectorName) {
    return "it is " + *name + ", not Quillmere's collector";
  }
  if (seenHolding(folder, files) != true) {
    return "Quillmere does not see it holding the database's lock";
  }
  return std::nullopt;
}

std::optional<Holder> find(const std::string& procRoot, const std::string& databasePath, uid_t user) {
  if (!CollectorLock::isHeld(databasePath)) {
    return std::nullopt;
  }
  const LockedFiles files = lockedFiles(databasePath);
  // The lock table names the process that took the lock, also after it
  // ended while one that inherited its descriptor (a program it started)
  // holds the lock on, and whatever process got its pid since.
  const std::optional<int32_t> taker = files.lockFile ? holderPid(procRoot, *files.lockFile) : std::nullopt;
  if (taker && seenHolding(processFolder(procRoot, *taker), files) == true) {
    return seenHolder(procRoot, *taker, files, user);
  }
  bool unseen = false;
  bool unseenOfUser = false;
  if (DIR* processes = ::opendir(procRoot.c_str())) {
    while (const dirent* entry = ::readdir(processes)) {
      const std::optional<int32_t> pid = number<int32_t>(entry->d_name);
      if (!pid) {
        continue;
      }
      const std::string folder = processFolder(procRoot, *pid);
      const std::optional<bool> holding = seenHolding(folder, files);
      if (holding == true) {
        ::closedir(processes);
        return seenHolder(procRoot, *pid, files, user);
      }
      const std::optional<std::string> status = holding ? std::nullopt : platform::procfs::readSmallFile(folder + "/status");
      const std::vector<uid_t> ids = status ? uids(*status) : std::vector<uid_t>();
      unseen = unseen || !ids.empty();
      unseenOfUser = unseenOfUser || std::find(ids.begin(), ids.end(), user) != ids.end();
    }
    ::closedir(processes);
  }
  // Where the lock table names the process that took the lock, the holder
  // is in this pid namespace: one of the processes whose descriptors cannot
  // be read, and another user's when all of those are.
  return Holder{std::nullopt, "Quillmere cannot see which process holds it", std::nullopt,
                taker && unseen && !unseenOfUser};
}

std::string heldSentence(const Holder& holder) {
  if (!holder.pid) {
    return unseenHolding(holder, "the database's lock") +
           ": no collector can record into the database until it ends.";
  }
  return describe(holder) + " holds the database's lock: it is not Quillmere's collector, and no collector can " +
         "record into the database until it quits (kill " + std::to_string(*holder.pid) + ").";
}

std::string stopAdvice(const std::string& databasePath, const Holder& holder) {
  if (!holder.pid) {
    return unseenHolding(holder, "the lock of " + databasePath) +
           ": no collector can record into it until that program ends, and Quillmere signals nothing it cannot see. " +
           "Recorded history moves only once nothing holds the database.";
  }
  const std::string pid = std::to_string(*holder.pid);
  if (holder.isOtherProgram()) {
    return "Another program holds " + databasePath + ": " + describe(holder) +
           ", which is not Quillmere's collector, so Quillmere does not stop it. Quit it first (or kill " + pid +
           "); recorded history moves only once nothing holds the database.";
  }
  return "A collector is recording to " + databasePath + " (pid " + pid + "), and Quillmere could not stop it" +
         (holder.unstoppable ? ": " + *holder.unstoppable : std::string()) + ". Stop it first (Ctrl-C in its " +
         "terminal, or kill " + pid + "); recorded history moves only once nothing records into it.";
}

std::optional<std::string> stop(const std::string& procRoot, const std::string& databasePath, uid_t user,
                                std::chrono::milliseconds bound) {
  const std::optional<Holder> holder = find(procRoot, databasePath, user);
  if (!holder) {
    return std::nullopt;
  }
  if (!holder->pid || holder->unstoppable) {
    return stopAdvice(databasePath, *holder);
  }
  const int32_t pid = *holder->pid;
  // Held by a pidfd, the process is checked again: while the pidfd's process
  // still lives after the check, the pid named no other process during it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0 && errno != ESRCH) {
    // Without a pidfd the pid could name another process by the time it is
    // signalled: nothing is sent.
    return stopAdvice(databasePath, {pid,
                                     "the system cannot hold it to signal it safely (" +
                                         std::string(std::strerror(errno)) + ")",
                                     holder->program, false});
  }
  if (pidfd >= 0) {
    const std::optional<std::string> why = whyNotOwnCollector(procRoot, pid, lockedFiles(databasePath), user);
    if (!why && ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0) {
      ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    }
    ::close(pidfd);
    if (why && CollectorLock::isHeld(databasePath)) {
      return stopAdvice(databasePath, {pid, why, programName(procRoot, pid), false});
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (CollectorLock::isHeld(databasePath) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(stopPoll);
  }
  std::optional<Holder> still = find(procRoot, databasePath, user);
  if (!still) {
    return std::nullopt;
  }
  if (still->pid == pid && !still->unstoppable) {
    still->unstoppable = "it did not stop within " + seconds(bound);
  }
  return stopAdvice(databasePath, *still);
}

}  // namespace CollectorLockHolder
