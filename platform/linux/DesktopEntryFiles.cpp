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

// What a read of a file tells about it, or none when it was read.
std::optional<SkipReason> skipReason(SmallFile::Outcome outcome) {
  switch (outcome) {
    case SmallFile::Outcome::notRegular:
      return SkipReason::notRegularFile;
    case SmallFile::Outcome::tooLarge:
      return SkipReason::tooLarge;
    case SmallFile::Outcome::read:
    case SmallFile::Outcome::unreadable:
      return std::nullopt;
  }
  return std::nullopt;
}

// One walk over the applications folders: the folders seen (by device and
// inode), the names looked at so far and the files left out.
class Walk {
 public:
  Walk(Listing& listing, size_t nameLimit) : listing_(listing), nameLimit_(nameLimit) {}

  // The applications folder `root`, or the folder `below` ("vendor/") in it.
  void folder(const std::string& root, const std::string& below, const std::string& prefix, size_t depth) {
    const std::string path = below.empty() ? root : root + "/" + below.substr(0, below.size() - 1);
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
          skipped_.add(root, below + std::string(name), SkipReason::notRegularFile);
        }
      }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& [name, isFolder] : names) {
      if (isFolder) {
        if (depth < deepestFolder && !listing_.capped) folder(root, below + name + "/", prefix + name + "-", depth + 1);
        continue;
      }
      std::string id = prefix + name.substr(0, name.size() - suffix.size());
      if (ids_.insert(id).second) {
        listing_.files.push_back(File{std::move(id), path + "/" + name, root});
      }
    }
  }

  const SkippedEntries& skipped() const { return skipped_; }

 private:
  Listing& listing_;
  size_t nameLimit_;
  std::set<std::pair<dev_t, ino_t>> seen_;
  std::set<std::string> ids_;
  size_t namesSeen_ = 0;
  SkippedEntries skipped_;
};

}  // namespace

Listing list(const std::vector<std::string>& dataFolders, size_t nameLimit) {
  Listing listing;
  Walk walk(listing, nameLimit);
  for (const auto& data : dataFolders) {
    walk.folder(data + "/applications", "", "", 0);
  }
  walk.skipped().tell();
  if (listing.capped) {
    noticeOnce("the applications folders hold more than " + std::to_string(nameLimit) +
               " names; the desktop entries past them are left out");
  }
  return listing;
}

std::optional<std::string> readText(const File& file, SkippedEntries& skipped) {
  SmallFile read = readSmallRegularFile(file.path, maxFileBytes);
  if (read.outcome == SmallFile::Outcome::read) {
    return std::move(read.bytes);
  }
  if (const auto reason = skipReason(read.outcome)) {
    const std::string_view path = file.path;
    const bool below = path.starts_with(file.folder + "/");
    skipped.add(below ? file.folder : ".", below ? path.substr(file.folder.size() + 1) : path, *reason);
  }
  return std::nullopt;
}

std::optional<std::string> readText(const std::string& path) {
  // Told by the folder the file lies in.
  const size_t slash = path.rfind('/');
  SkippedEntries skipped;
  std::optional<std::string> text =
      readText(File{{}, path, slash == std::string::npos ? "." : path.substr(0, slash)}, skipped);
  skipped.tell();
  return text;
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
