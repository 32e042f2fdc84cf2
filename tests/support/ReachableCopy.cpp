/*
 * Makes copies of build-tree paths that other users can enter and run, for tests that run programs
 * as another user. One static Copies object per process remembers each source it copied and where
 * the copy went. It removes those copies at exit, but only in the process that made them. Each new
 * copy first sweeps folders left by processes that have ended. Folders are named "<pid>-<n>" so
 * that sweep can tell who owned them.
 */
#include "tests/support/ReachableCopy.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

const fs::path copiesFolder = "/var/lib/quillmere-tests";

// Folders get rwxr-xr-x, so other users can list and enter them.
constexpr fs::perms folderMode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
// Plain files get rw-r--r--; programMode adds execute for everyone on top of that.
constexpr fs::perms fileMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read;
constexpr fs::perms programMode = fileMode | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Whether the process named by a folder "<pid>-<n>" has ended.
bool ownerEnded(const fs::path& folder) {
  const std::string name = folder.filename().string();
  try {
    // std::stol stops at the first non-digit, so "4321-2" gives 4321; a name without a leading
    // number throws and is left alone.
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    // Signal 0 only probes for the process. Only ESRCH counts as ended, so a live process of
    // another user (EPERM) keeps its folder.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
  } catch (const std::exception&) {
    return false;
  }
}

// Copies `from` to `to`, following symbolic links, with modes others can use.
void copyForOthers(const fs::path& from, const fs::path& to) {
  // fs::status follows symbolic links, so a link is copied as what it points to.
  const fs::file_status status = fs::status(from);
  if (fs::is_directory(status)) {
    fs::create_directory(to);
    fs::permissions(to, folderMode);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
      copyForOthers(entry.path(), to / entry.path().filename());
    }
    return;
  }
  const fs::perms mode = status.permissions();
  // A hard link shares the source's inode and its modes. So it is used only when others can
  // already read the file, and also run it if the owner can.
  const bool program = (mode & fs::perms::owner_exec) != fs::perms::none;
  const fs::perms needed = fs::perms::others_read | (program ? fs::perms::others_exec : fs::perms::none);
  if ((mode & needed) == needed) {
    std::error_code error;
    // The link is made to the resolved file, because linking a symbolic link path would link the
    // link itself. Linking can fail, for example across filesystems; the code then falls back to a
    // real copy.
    fs::create_hard_link(fs::canonical(from), to, error);
    if (!error) {
      return;
    }
  }
  fs::copy_file(from, to);
  fs::permissions(to, program ? programMode : fileMode);
}

// The copies this process made. Only the process that made them removes
// them: a forked child that exits leaves them to its parent.
class Copies {
 public:
  ~Copies() {
    // A forked child that exits normally runs this destructor too; the pid check keeps it from
    // deleting copies its parent still uses.
    if (::getpid() != owner_) {
      return;
    }
    std::error_code ignored;
    for (const auto& [source, copy] : made_) {
      // Each copy lives alone in its "<pid>-<n>" folder, so the whole folder is removed.
      fs::remove_all(copy.parent_path(), ignored);
    }
  }

  fs::path copyOf(const fs::path& source) {
    // Repeated requests for one source return the same copy without copying again.
    if (const auto found = made_.find(source); found != made_.end()) {
      return found->second;
    }
    fs::create_directories(copiesFolder);
    fs::permissions(copiesFolder, folderMode);
    sweep();
    // For example, process 4321 making its third copy uses folder "4321-2", since made_ already
    // holds two entries.
    const fs::path folder = copiesFolder / (std::to_string(owner_) + "-" + std::to_string(made_.size()));
    std::error_code ignored;
    // A folder of this name may remain from an earlier process that had the same pid; it is
    // cleared first.
    fs::remove_all(folder, ignored);
    fs::create_directory(folder);
    fs::permissions(folder, folderMode);
    const fs::path copy = folder / source.filename();
    // The entry is recorded before copying, so a copy that throws halfway is still removed at
    // exit.
    made_.emplace(source, copy);
    copyForOthers(source, copy);
    return copy;
  }

 private:
  // Removes what processes that have ended left behind.
  void sweep() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(copiesFolder, error)) {
      if (ownerEnded(entry.path())) {
        fs::remove_all(entry.path(), error);
      }
    }
  }

  pid_t owner_ = ::getpid();
  std::map<fs::path, fs::path> made_;
};

}  // namespace

fs::path reachableCopy(const fs::path& path) {
  // Anyone but root gets the path unchanged.
  if (::geteuid() != 0) {
    return path;
  }
  // Built on first use by root and destroyed at process exit, which removes the copies.
  static Copies copies;
  // Different spellings of the same path resolve to one key and so share one copy.
  const fs::path source = fs::weakly_canonical(path);
  try {
    return copies.copyOf(source);
  } catch (const fs::filesystem_error& error) {
    throw std::runtime_error("cannot make a copy of " + source.string() + " that other users can reach: " +
                             error.what());
  }
}

}  // namespace testing_support
