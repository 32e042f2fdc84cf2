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

std::string processFolder(const std::string& procRoot, int32_t pid) {
  return procRoot + "/" + std::to_string(pid);
}

// Every uid of the "Uid:" line (real, effective, saved, file system) is `user`.
bool runsAsUser(const std::string& status, uid_t user) {
  const std::optional<std::string_view> ids = platform::procfs::keyedValue(status, "Uid");
  if (!ids || !platform::procfs::word(*ids, 0)) {
    return false;
  }
  for (size_t index = 0; const std::optional<std::string_view> id = platform::procfs::word(*ids, index); ++index) {
    if (number<uid_t>(*id) != user) {
      return false;
    }
  }
  return true;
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

bool keepsOpen(const std::string& folder, const struct stat& file) {
  DIR* descriptors = ::opendir((folder + "/fd").c_str());
  if (descriptors == nullptr) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(descriptors)) {
    struct stat target {};
    if (number<int>(entry->d_name) && ::fstatat(::dirfd(descriptors), entry->d_name, &target, 0) == 0 &&
        target.st_dev == file.st_dev && target.st_ino == file.st_ino) {
      found = true;
      break;
    }
  }
  ::closedir(descriptors);
  return found;
}

// The lock file's status when it is a regular file (it is never taken
// through a link).
std::optional<struct stat> lockFileStatus(const std::string& databasePath) {
  struct stat status {};
  if (::lstat(CollectorLock::lockPath(databasePath).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return status;
}

// A process other than this one that keeps the lock file open.
std::optional<int32_t> keeperOf(const std::string& procRoot, const struct stat& lockFile) {
  DIR* processes = ::opendir(procRoot.c_str());
  if (processes == nullptr) {
    return std::nullopt;
  }
  std::optional<int32_t> keeper;
  while (const dirent* entry = ::readdir(processes)) {
    const std::optional<int32_t> pid = number<int32_t>(entry->d_name);
    if (pid && *pid != ::getpid() && keepsOpen(processFolder(procRoot, *pid), lockFile)) {
      keeper = pid;
      break;
    }
  }
  ::closedir(processes);
  return keeper;
}

std::optional<int32_t> holderPid(const std::string& procRoot, const struct stat& lockFile) {
  const std::optional<std::string> locks = platform::procfs::readSmallFile(procRoot + "/locks");
  return locks ? flockHolder(*locks, lockFile) : std::nullopt;
}

std::string seconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

std::optional<int32_t> flockHolder(std::string_view locksText, const struct stat& lockFile) {
  for (std::string_view rest = locksText; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest = rest.substr(std::min(end + 1, rest.size()));
    // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> 0 EOF".
    const std::optional<std::string_view> kind = platform::procfs::word(line, 1);
    const std::optional<std::string_view> file = platform::procfs::word(line, 5);
    if (kind != "FLOCK" || !file || !sameFile(*file, lockFile)) {
      continue;
    }
    if (const auto pid = number<int32_t>(platform::procfs::word(line, 4).value_or("")); pid && *pid > 0) {
      return pid;
    }
  }
  return std::nullopt;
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
    return "a process the system does not name";
  }
  const std::string pid = "pid " + std::to_string(*holder.pid);
  return holder.program ? *holder.program + " (" + pid + ")" : pid;
}

std::optional<std::string> whyNotOwnCollector(const std::string& procRoot, int32_t pid, const struct stat& lockFile,
                                              uid_t user) {
  const std::string folder = processFolder(procRoot, pid);
  const std::optional<std::string> status = platform::procfs::readSmallFile(folder + "/status");
  if (!status) {
    return "it is no longer running";
  }
  if (!runsAsUser(*status, user)) {
    return "it does not run as this user alone";
  }
  const std::optional<std::string> name = executableName(folder);
  if (!name) {
    return "its program cannot be told";
  }
  if (*name != collectorName) {
    return "it is " + *name + ", not Quillmere's collector";
  }
  if (!keepsOpen(folder, lockFile)) {
    return "it does not keep the lock file open";
  }
  return std::nullopt;
}

std::optional<Holder> find(const std::string& procRoot, const std::string& databasePath, uid_t user) {
  if (!CollectorLock::isHeld(databasePath)) {
    return std::nullopt;
  }
  const std::optional<struct stat> lockFile = lockFileStatus(databasePath);
  const std::optional<int32_t> pid = lockFile ? holderPid(procRoot, *lockFile) : std::nullopt;
  if (!pid) {
    return Holder{std::nullopt, "the system does not say which process it is", std::nullopt};
  }
  // The lock table names the process that took the lock even after it
  // ended while one that inherited its descriptor (a program it started)
  // holds the lock on: that one is the holder then.
  std::optional<int32_t> holding = pid;
  if (!platform::procfs::readSmallFile(processFolder(procRoot, *pid) + "/status")) {
    if (const std::optional<int32_t> keeper = keeperOf(procRoot, *lockFile)) {
      holding = keeper;
    }
  }
  return Holder{holding, whyNotOwnCollector(procRoot, *holding, *lockFile, user), programName(procRoot, *holding)};
}

std::string stopAdvice(const std::string& databasePath, const Holder& holder) {
  if (!holder.pid) {
    return "A collector is recording to " + databasePath + ", and Quillmere cannot tell which process it is. Stop it " +
           "first (Ctrl-C in the terminal that runs it); recorded history moves only once nothing records into it.";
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
                                     holder->program});
  }
  if (pidfd >= 0) {
    std::optional<std::string> why;
    const std::optional<struct stat> lockFile = lockFileStatus(databasePath);
    if (!lockFile || holderPid(procRoot, *lockFile) != pid) {
      why = "it no longer holds the lock file";
    } else {
      why = whyNotOwnCollector(procRoot, pid, *lockFile, user);
    }
    if (!why && ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0) {
      ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    }
    ::close(pidfd);
    if (why && CollectorLock::isHeld(databasePath)) {
      return stopAdvice(databasePath, {pid, why, programName(procRoot, pid)});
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
