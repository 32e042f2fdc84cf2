#include "platform/linux/CgroupCoalitions.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/linux/ProcFiles.h"

namespace platform {

namespace {

constexpr int32_t readFailed = 3;  // ESRCH: no such coalition
constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
// The kernel's mark for seven QoS CPU-time buckets, and where they start.
constexpr uint64_t qosBucketCount = 7;
constexpr size_t qosCountWord = 23;
constexpr size_t qosFirstWord = 24;

uint64_t add(uint64_t a, uint64_t b) { return a + b < a ? largest : a + b; }

// A mountinfo path field with its octal escapes ("\040" for a blank) decoded.
std::string unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  const auto digit = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && digit(i + 1) && digit(i + 2) && digit(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    text += field[i];
  }
  return text;
}

std::optional<std::string> findCgroup2Mount(const std::string& procRoot, const std::string& fsRoot) {
  const auto mountinfo = procfs::readSmallFile(procRoot + "/self/mountinfo");
  if (!mountinfo) {
    return std::nullopt;
  }
  std::string_view text(*mountinfo);
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Fields: id parent major:minor root mountpoint options [optional…] - type source super
    const size_t separator = line.find(" - ");
    if (separator == std::string_view::npos) {
      continue;
    }
    const auto type = procfs::word(line.substr(separator + 3), 0);
    const auto point = procfs::word(line, 4);
    if (type && *type == "cgroup2" && point) {
      std::string folder = fsRoot;
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      return folder + unescaped(*point);
    }
  }
  return std::nullopt;
}

bool hasChildFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return true;  // cannot tell: not read as a leaf
  }
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    if (entry->d_type == DT_DIR) {
      found = true;
      break;
    }
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info{};
      const std::string child = folder + "/" + entry->d_name;
      if (::stat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        found = true;
        break;
      }
    }
  }
  ::closedir(dir);
  return found;
}

std::optional<uint64_t> keyedNumber(const std::string& text, std::string_view key) {
  const auto value = procfs::keyedValue(text, key, ' ');
  return value ? procfs::parseUnsigned(*value) : std::nullopt;
}

// The sum of every "wbytes=" figure of io.stat.
uint64_t writtenBytes(std::string_view text) {
  uint64_t total = 0;
  constexpr std::string_view key = "wbytes=";
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string_view::npos) {
    at += key.size();
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (const auto bytes = procfs::parseUnsigned(text.substr(at, end - at))) {
      total = add(total, *bytes);
    }
  }
  return total;
}

}  // namespace

CgroupCoalitions::CgroupCoalitions(std::string procRoot, std::string fsRoot)
    : procRoot_(std::move(procRoot)), mount_(findCgroup2Mount(procRoot_, fsRoot)) {}

std::optional<uint64_t> CgroupCoalitions::coalitionID(int32_t pid) {
  if (!mount_ || pid < 1) {
    return std::nullopt;
  }
  const auto membership = procfs::readSmallFile(procRoot_ + "/" + std::to_string(pid) + "/cgroup");
  if (!membership) {
    return std::nullopt;
  }
  // The v2 line is "0::<path>".
  std::string_view text(*membership);
  std::optional<std::string_view> relative;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.substr(0, 3) == "0::") {
      relative = line.substr(3);
      break;
    }
  }
  if (!relative || relative->empty() || *relative == "/" || relative->front() != '/') {
    return std::nullopt;  // the root cgroup is never a coalition
  }
  const std::string folder = *mount_ + std::string(*relative);
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || hasChildFolder(folder)) {
    return std::nullopt;  // gone (" (deleted)"), or an inner cgroup
  }
  const uint64_t id = info.st_ino;
  std::lock_guard lock(mutex_);
  folders_.insert_or_assign(id, folder);
  return id;
}

bool CgroupCoalitions::hasResourceUsage() { return mount_.has_value(); }

int32_t CgroupCoalitions::resourceUsage(uint64_t coalitionID, uint64_t* words, size_t bytes) {
  std::string folder;
  {
    std::lock_guard lock(mutex_);
    const auto found = folders_.find(coalitionID);
    if (found == folders_.end()) {
      return readFailed;
    }
    folder = found->second;
  }
  const auto forget = [&] {
    std::lock_guard lock(mutex_);
    folders_.erase(coalitionID);
    return readFailed;
  };
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_ino != coalitionID) {
    return forget();  // removed, or its inode now names another folder
  }
  if (hasChildFolder(folder)) {
    return readFailed;  // no longer a leaf: its totals would mix other apps
  }
  const auto cpu = procfs::readSmallFile(folder + "/cpu.stat");
  const auto io = procfs::readSmallFile(folder + "/io.stat");
  const auto memory = procfs::readSmallFile(folder + "/memory.stat");
  if (!cpu || !io || !memory) {
    return readFailed;  // without all three, no counters: never zero for real writes
  }
  const uint64_t cpuNs = procfs::scaled(keyedNumber(*cpu, "usage_usec").value_or(0), 1000, 1);
  uint64_t footprint = add(keyedNumber(*memory, "anon").value_or(0), keyedNumber(*memory, "shmem").value_or(0));
  if (const auto swap = procfs::readSmallFile(folder + "/memory.swap.current")) {
    footprint = add(footprint, procfs::parseUnsigned(*swap).value_or(0));
  }

  uint64_t record[filledWords] = {};
  record[2] = largest;  // time non-empty: unknown
  record[3] = cpuNs;
  record[7] = writtenBytes(*io);
  record[qosCountWord] = qosBucketCount;
  record[qosFirstWord] = cpuNs;
  record[40] = footprint;
  const size_t count = std::min(bytes / sizeof(uint64_t), filledWords);
  std::memcpy(words, record, count * sizeof(uint64_t));
  return 0;
}

Coalitions& machineCoalitions() {
  static CgroupCoalitions coalitions("/proc", "/");
  return coalitions;
}

}  // namespace platform
