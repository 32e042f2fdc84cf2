/*
 * Locates the cgroup v2 hierarchy, and a process's leaf folder in it, from procfs text. findMount
 * scans mountinfo for the first cgroup2 line and prefixes its decoded mount point with fsRoot.
 * leafOf reads a pid's cgroup file, joins the v2 path to that mount, and keeps the result only
 * when it is an existing folder without subfolders, as judged by hasChildFolder. The folder's
 * inode becomes the leaf's id. Nothing is kept between calls.
 */
#include "platform/linux/CgroupFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/linux/ProcFiles.h"

namespace platform::cgroups {

namespace {

// A mountinfo path field with its octal escapes ("\040" for a blank) decoded.
std::string unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  // An escape is a backslash and exactly three digits 0 to 7; "\040" gives 0*64 + 4*8 + 0 = 32.
  // Anything else is copied as it is.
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

}  // namespace

std::optional<std::string> findMount(const std::string& procRoot, const std::string& fsRoot) {
  const auto mountinfo = procfs::readSmallFile(procRoot + "/self/mountinfo");
  if (!mountinfo) {
    return std::nullopt;
  }
  std::string_view text(*mountinfo);
  while (!text.empty()) {
    // A last line without '\n' is taken whole; the clamped remove_prefix empties the text after it
    // so the loop ends.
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
      // Trailing slashes of fsRoot are dropped, so "/" with "/sys/fs/cgroup" gives
      // "/sys/fs/cgroup", and a fixture root "/tmp/t/" gives "/tmp/t/sys/fs/cgroup".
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
    // d_type spares a stat per entry; file systems that leave it DT_UNKNOWN are checked with stat
    // instead.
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

std::optional<Leaf> leafOf(const std::string& procRoot, const std::string& mount, int32_t pid) {
  if (pid < 1) {
    return std::nullopt;
  }
  const auto membership = procfs::readSmallFile(procRoot + "/" + std::to_string(pid) + "/cgroup");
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
    // v1 hierarchies add lines with other numbers; only the first "0::" line is used.
    if (line.substr(0, 3) == "0::") {
      relative = line.substr(3);
      break;
    }
  }
  // Only an absolute path below the root is joined to the mount.
  if (!relative || relative->empty() || *relative == "/" || relative->front() != '/') {
    return std::nullopt;  // the root cgroup is never a coalition
  }
  std::string folder = mount + std::string(*relative);
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || hasChildFolder(folder)) {
    return std::nullopt;  // gone (" (deleted)"), or an inner cgroup
  }
  // The inode becomes the id; CgroupCoalitions later checks it against a fresh stat of the same
  // folder.
  return Leaf{static_cast<uint64_t>(info.st_ino), std::move(folder)};
}

}  // namespace platform::cgroups
