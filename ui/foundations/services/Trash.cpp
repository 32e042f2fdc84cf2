#include "ui/foundations/services/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <utility>
#include <variant>

#include "base/PercentEncoding.h"
#include "core/collector-support/CollectorLog.h"
#include "desktop/PathText.h"
#include "platform/DescriptorPath.h"
#include "ui/foundations/services/FolderListing.h"

namespace Trash {

namespace {

// Names tried for one item before the Trash is taken as full.
constexpr int nameTries = 1000;

// An open descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// A folder of a Trash, open, or why it may not be used.
using Opened = std::variant<Descriptor, std::string>;

std::string errorText(int error) { return std::strerror(error); }

// How the folders of one Trash are opened.
struct Rules {
  // "the Trash" or "the Trash on this volume": how the reason names it.
  std::string name;
  // Only a real folder of the user's that no one else may enter will do;
  // otherwise links are followed (the home Trash is the user's own place).
  bool ownedAlone = false;
};

std::string named(const Rules& rules, const std::string& folder) { return rules.name + ", " + folder + ","; }

// Opens `child` in the folder `parent` (shown as `folder`), making it with
// mode 0700 when it is missing.
Opened openFolder(int parent, const std::string& child, const std::string& folder, const Rules& rules) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (rules.ownedAlone ? O_NOFOLLOW : 0);
  int fd = ::openat(parent, child.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    if (::mkdirat(parent, child.c_str(), 0700) != 0 && errno != EEXIST) {
      return named(rules, folder) + " cannot be made: " + errorText(errno);
    }
    fd = ::openat(parent, child.c_str(), flags);
  }
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    if (::fstatat(parent, child.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) {
        return named(rules, folder) + " is a link";
      }
      if (!S_ISDIR(status.st_mode)) {
        return named(rules, folder) + " is not a folder";
      }
    }
    return named(rules, folder) + " cannot be opened: " + errorText(error);
  }
  Descriptor opened(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return named(rules, folder) + " cannot be examined: " + errorText(errno);
  }
  if (rules.ownedAlone) {
    if (status.st_uid != ::geteuid()) {
      return named(rules, folder) + " belongs to uid " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & 077) != 0) {
      return named(rules, folder) + " is open to other users";
    }
  }
  return opened;
}

// A Trash whose "files" and "info" folders are open.
struct Opening {
  std::string folder;
  Descriptor files;
  Descriptor info;
  // The top of the volume whose Trash it is; none for the home Trash.
  std::optional<std::string> top;
};

using TrashOrReason = std::variant<Opening, std::string>;

// The Trash in `parent` at `child` (shown as `folder`), its "files" and
// "info" opened, each by the rules.
TrashOrReason openTrash(int parent, const std::string& child, const std::string& folder, const Rules& rules) {
  Opened trash = openFolder(parent, child, folder, rules);
  if (auto* reason = std::get_if<std::string>(&trash)) {
    return *reason;
  }
  const int trashFd = std::get<Descriptor>(trash).get();
  Opening opening{folder, {}, {}, std::nullopt};
  for (const char* part : {"files", "info"}) {
    Opened opened = openFolder(trashFd, part, PathText::appending(folder, part), rules);
    if (auto* reason = std::get_if<std::string>(&opened)) {
      return *reason;
    }
    (std::string(part) == "files" ? opening.files : opening.info) = std::move(std::get<Descriptor>(opened));
  }
  return opening;
}

Descriptor openPath(const std::string& path, int flags) {
  return Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags));
}

// The top folder of the volume that holds `folder` (a real path): the
// highest folder above it on the same file system.
std::string volumeTop(const std::string& folder, dev_t device) {
  std::string top = folder;
  while (top != "/") {
    const std::string parent = PathText::folder(top);
    struct stat status {};
    if (::stat(parent.empty() ? "/" : parent.c_str(), &status) != 0 || status.st_dev != device) {
      break;
    }
    top = parent.empty() ? "/" : parent;
  }
  return top;
}

// The user's own Trash on the volume at `top`, in the order the freedesktop.org rules try
// them; the reason of the last one when none will do.
TrashOrReason volumeTrash(const std::string& top) {
  const Rules rules{"the Trash on this volume", true};
  const Descriptor topFd = openPath(top, O_NOFOLLOW);
  if (topFd.get() < 0) {
    return "the top of its volume, " + top + ", cannot be opened: " + errorText(errno);
  }
  const std::string uid = std::to_string(::geteuid());
  // The shared ".Trash" counts only as a real folder with the sticky bit,
  // which keeps each user's folder in it their own.
  const Descriptor shared(::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat sharedStatus {};
  if (shared.get() >= 0 && ::fstat(shared.get(), &sharedStatus) == 0 && (sharedStatus.st_mode & S_ISVTX) != 0) {
    TrashOrReason inShared = openTrash(shared.get(), uid, PathText::appending(top, ".Trash/" + uid), rules);
    if (auto* opening = std::get_if<Opening>(&inShared)) {
      opening->top = top;
      return inShared;
    }
  }
  TrashOrReason own = openTrash(topFd.get(), ".Trash-" + uid, PathText::appending(top, ".Trash-" + uid), rules);
  if (auto* opening = std::get_if<Opening>(&own)) {
    opening->top = top;
  }
  return own;
}

std::string infoText(const std::string& shownPath) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char date[32] = {};
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + PercentEncoding::encoded(shownPath, "/") + "\nDeletionDate=" + date + "\n";
}

// The links followed on the way to one folder before it is taken as a loop,
// as the kernel's own path walk allows.
constexpr int linkLimit = 40;

// The names of a path in order, empty ones left out.
std::deque<std::string> namesOf(const std::string& path) {
  std::deque<std::string> names;
  for (size_t start = 0; start < path.size();) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) {
      names.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return names;
}

std::optional<std::string> linkTarget(int folder, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<size_t>(length) >= target.size()) {
    return std::nullopt;
  }
  target.resize(static_cast<size_t>(length));
  return target;
}

// Opens the absolute `folder` one name at a time from the root, each name in
// the folder opened before it and without following a link, so that nothing
// renamed on the way can lead the walk elsewhere afterwards. A link on the
// way is followed by its target only where it is the user's own or root's:
// another user's link could lead anywhere. The reason when it cannot be
// opened so.
Opened walkTo(const std::string& folder) {
  // Path descriptors: a folder on the way need only be searchable.
  constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  Descriptor current(::open("/", flags));
  if (current.get() < 0) {
    return "its folder cannot be opened: " + errorText(errno);
  }
  std::deque<std::string> names = namesOf(folder);
  std::string at = "/";
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    if (name == ".") {
      continue;
    }
    const std::string next = name == ".." ? (PathText::folder(at).empty() ? "/" : PathText::folder(at))
                                          : PathText::appending(at, name);
    const int fd = ::openat(current.get(), name.c_str(), flags | O_NOFOLLOW);
    if (fd >= 0) {
      current = Descriptor(fd);
      at = next;
      continue;
    }
    const int error = errno;
    struct stat status {};
    if ((error != ELOOP && error != ENOTDIR) ||
        ::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode)) {
      return "its folder cannot be opened: " + next + ": " + errorText(error);
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
      return "its folder is reached through " + next + ", a link of another user (uid " +
             std::to_string(status.st_uid) + "), which Quillmere does not follow";
    }
    const std::optional<std::string> target = linkTarget(current.get(), name);
    if (!target || ++links > linkLimit) {
      return "its folder cannot be opened: " + next + ": " + errorText(target ? ELOOP : errno);
    }
    std::deque<std::string> inner = namesOf(*target);
    names.insert(names.begin(), inner.begin(), inner.end());
    if (target->starts_with('/')) {
      current = Descriptor(::open("/", flags));
      at = "/";
    }
  }
  return current;
}

// The entries of the folder `name` in `parent`, opened without following a
// link; none unless it is the same folder as `status` and can be read.
std::optional<std::vector<FolderListing::Entry>> entriesOf(int parent, const std::string& name, const struct stat& status) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
    ::close(fd);
    return std::nullopt;
  }
  return FolderListing::entries(fd);
}

bool sameItem(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Renames without replacing what is at the target; false with EEXIST when
// something is there.
bool renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // A file system without that flag: the name was looked at just before.
  struct stat status {};
  if (::fstatat(toFolder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

}  // namespace

Refusal::Refusal(const std::string& path, std::string reason)
    : CollectorFileError("Could not move " + path + " to the Trash: " + reason + "."), reason_(std::move(reason)) {}

Refusal::Refusal(std::string description, std::string reason, bool)
    : CollectorFileError(description), reason_(std::move(reason)) {}

Refusal Refusal::declined(const std::string& path, std::string reason) {
  std::string description = notMoved(path, "it is " + reason);
  return Refusal(std::move(description), std::move(reason), true);
}

std::string Refusal::notMoved(const std::string& path, std::string_view why) {
  return path + " was not moved to the Trash: " + std::string(why) + ".";
}

bool move(const std::string& path, const Places& places, const Check& check, const std::optional<Folder>& chosenIn) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string folder = PathText::folder(path).empty() ? "/" : PathText::folder(path);
  Opened walked = walkTo(folder);
  if (auto* reason = std::get_if<std::string>(&walked)) {
    throw Refusal(path, *reason);
  }
  const Descriptor parent = std::move(std::get<Descriptor>(walked));
  // Only in the folder it was chosen in is an item missing "nothing to
  // move": in another one renamed to its place, it may be anywhere.
  if (chosenIn) {
    struct stat reached {};
    if (::fstat(parent.get(), &reached) != 0) {
      throw Refusal(path, "its folder cannot be examined: " + errorText(errno));
    }
    if (Folder{reached.st_dev, reached.st_ino} != *chosenIn) {
      throw Refusal(path, std::string(folderChanged));
    }
  }
  Found found;
  if (::fstatat(parent.get(), name.c_str(), &found.status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return false;
    }
    throw Refusal(path, "it cannot be examined: " + errorText(errno));
  }
  if (S_ISDIR(found.status.st_mode)) {
    found.entries = entriesOf(parent.get(), name, found.status);
  }
  if (const std::optional<std::string> refused = check(found)) {
    throw Refusal::declined(path, *refused);
  }
  struct stat home {};
  TrashOrReason chosen = std::string();
  // What the information file names: the path, or for a volume's Trash the
  // item's real path below the volume's top.
  std::string shown = path;
  if (::stat(places.home.c_str(), &home) == 0 && home.st_dev == found.status.st_dev) {
    const Descriptor dataHome = openPath(places.dataHome, 0);
    if (dataHome.get() < 0) {
      throw Refusal(path, "the data folder above the Trash, " + places.dataHome + ", cannot be opened: " +
                              errorText(errno));
    }
    chosen = openTrash(dataHome.get(), "Trash", PathText::appending(places.dataHome, "Trash"), Rules{"the Trash", false});
  } else {
    const std::optional<std::string> real = platform::pathOfDescriptor(parent.get());
    if (!real) {
      throw Refusal(path, "its folder cannot be resolved");
    }
    chosen = volumeTrash(volumeTop(*real, found.status.st_dev));
    if (const auto* opening = std::get_if<Opening>(&chosen)) {
      const std::string realPath = PathText::appending(*real, name);
      const std::string prefix = *opening->top == "/" ? "/" : *opening->top + "/";
      shown = realPath.starts_with(prefix) ? realPath.substr(prefix.size()) : realPath;
    }
  }
  if (auto* reason = std::get_if<std::string>(&chosen)) {
    throw Refusal(path, *reason);
  }
  const Opening& trash = std::get<Opening>(chosen);
  const std::string text = infoText(shown);
  const std::string infoFolder = PathText::appending(trash.folder, "info");
  const std::string filesFolder = PathText::appending(trash.folder, "files");
  for (int attempt = 1; attempt <= nameTries; ++attempt) {
    const std::string trashed = attempt == 1 ? name : name + "." + std::to_string(attempt);
    const std::string info = trashed + ".trashinfo";
    const int fd = ::openat(trash.info.get(), info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      throw Refusal(path, "its information folder, " + infoFolder + ", cannot be written: " + errorText(errno));
    }
    const Descriptor infoFile(fd);
    errno = 0;
    if (CollectorLog::writeAll(fd, text) != text.size()) {
      const int error = errno != 0 ? errno : EIO;
      ::unlinkat(trash.info.get(), info.c_str(), 0);
      throw Refusal(path, "its information file in " + infoFolder + " cannot be written: " + errorText(error));
    }
    if (!renameWithoutReplacing(parent.get(), name, trash.files.get(), trashed)) {
      const int error = errno;
      ::unlinkat(trash.info.get(), info.c_str(), 0);
      if (error != EEXIST) {
        throw Refusal(path, "it cannot be moved into " + filesFolder + ": " + errorText(error));
      }
      continue;
    }
    // Whoever may write the folder could have put another item in its
    // place between the look and the move: only what was examined counts
    // as moved, anything else goes back where it was taken from.
    struct stat moved {};
    if (::fstatat(trash.files.get(), trashed.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameItem(moved, found.status)) {
      return true;
    }
    if (renameWithoutReplacing(trash.files.get(), trashed, parent.get(), name)) {
      ::unlinkat(trash.info.get(), info.c_str(), 0);
      throw Refusal(path, "another item took its place as it was moved, and was put back");
    }
    throw Refusal(path, "another item took its place as it was moved, and could not be put back from " +
                            PathText::appending(filesFolder, trashed) + ": " + errorText(errno));
  }
  throw Refusal(path, trash.folder + " has no free name left for it");
}

}  // namespace Trash
