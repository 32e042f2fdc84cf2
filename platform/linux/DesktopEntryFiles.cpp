#include "platform/linux/DesktopEntryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/UnicodeText.h"
#include "platform/Notices.h"

namespace platform::desktopfiles {

namespace {

constexpr std::string_view suffix = ".desktop";

bool isEntryName(std::string_view name) {
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

void noticeSkipped(const std::string& path, std::string_view why) {
  noticeOnce("skipped " + noticePath(path) + ": " + std::string(why));
}

// One walk over the applications folders: the folders seen (by device and
// inode) and the names looked at so far.
class Walk {
 public:
  Walk(Listing& listing, size_t nameLimit) : listing_(listing), nameLimit_(nameLimit) {}

  void folder(const std::string& path, const std::string& prefix, size_t depth) {
    Folder state{path};
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      if (fd >= 0) ::close(fd);
      listing_.folders.push_back(std::move(state));
      return;
    }
    if (!seen_.emplace(info.st_dev, info.st_ino).second) {
      ::close(fd);
      return;  // reached again through a link: its entries are listed once
    }
    state.seconds = info.st_mtim.tv_sec;
    state.nanoseconds = info.st_mtim.tv_nsec;
    listing_.folders.push_back(std::move(state));

    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return;
    }
    // Names and whether each is a folder (links followed), in name order.
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++namesSeen_ > nameLimit_) {
        listing_.capped = true;
        break;
      }
      if (name.front() == '.') continue;
      unsigned char type = entry->d_type;
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat target {};
        type = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) != 0 ? DT_UNKNOWN
               : S_ISDIR(target.st_mode)                                 ? DT_DIR
               : S_ISREG(target.st_mode)                                 ? DT_REG
                                                                         : DT_FIFO;
      }
      if (type == DT_DIR) {
        names.emplace_back(name, true);
      } else if (isEntryName(name)) {
        if (type == DT_REG) {
          names.emplace_back(name, false);
        } else if (type != DT_UNKNOWN) {
          noticeSkipped(path + "/" + std::string(name), "not a regular file");
        }
      }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& [name, isFolder] : names) {
      if (isFolder) {
        if (depth < deepestFolder && !listing_.capped) folder(path + "/" + name, prefix + name + "-", depth + 1);
        continue;
      }
      std::string id = prefix + name.substr(0, name.size() - suffix.size());
      if (ids_.insert(id).second) {
        listing_.files.push_back(File{std::move(id), path + "/" + name});
      }
    }
  }

 private:
  Listing& listing_;
  size_t nameLimit_;
  std::set<std::pair<dev_t, ino_t>> seen_;
  std::set<std::string> ids_;
  size_t namesSeen_ = 0;
};

}  // namespace

Listing list(const std::vector<std::string>& dataFolders, size_t nameLimit) {
  Listing listing;
  Walk walk(listing, nameLimit);
  for (const auto& data : dataFolders) {
    walk.folder(data + "/applications", "", 0);
  }
  if (listing.capped) {
    noticeOnce("the applications folders hold more than " + std::to_string(nameLimit) +
               " names; the desktop entries past them are left out");
  }
  return listing;
}

std::optional<std::string> readText(const std::string& path) {
  SmallFile file = readSmallRegularFile(path, maxFileBytes);
  switch (file.outcome) {
    case SmallFile::Outcome::read:
      return std::move(file.bytes);
    case SmallFile::Outcome::notRegular:
      noticeSkipped(path, "not a regular file");
      return std::nullopt;
    case SmallFile::Outcome::tooLarge:
      noticeSkipped(path, "larger than " + std::to_string(maxFileBytes / (1 << 20)) + " MB");
      return std::nullopt;
    case SmallFile::Outcome::unreadable:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string displayName(std::string_view name) {
  // A few bytes past the limit, so that every boundary up to the limit is
  // decided as it is in the whole text; the last piece of a cut head may be
  // cut inside a character and is never kept.
  const std::string_view head = name.substr(0, maxNameBytes + 8);
  const bool whole = head.size() == name.size();
  const auto characters = UnicodeText::characters(head);
  size_t end = 0;
  for (size_t index = 0; index < characters.size() && index < maxNameCharacters; ++index) {
    const size_t characterEnd = static_cast<size_t>(characters[index].data() - head.data()) + characters[index].size();
    if (characterEnd > maxNameBytes || (!whole && index + 1 == characters.size())) {
      break;
    }
    end = characterEnd;
  }
  return std::string(name.substr(0, end));
}

}  // namespace platform::desktopfiles
