// Moving to the Trash of another volume, on a real second file system: a
// tmpfs whose top anyone may write, mounted in a private mount namespace of
// a child process (as root), while the move itself runs as an unprivileged
// user and others' folders belong to yet another uid.

#include "ui/foundations/services/Trash.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace trash_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::unprivilegedUserID;
using testing_support::writeFile;

constexpr uid_t user = unprivilegedUserID;
constexpr uid_t other = 4242;
const std::string uid = std::to_string(user);

// A folder at `path` with exactly `mode`, of `owner`.
void folder(const fs::path& path, mode_t mode, uid_t owner) {
  fs::create_directories(path);
  ::chmod(path.c_str(), mode);
  ::chown(path.c_str(), owner, owner);
}

// The user's own $top/.Trash-<uid> with its files folder, and its info
// folder with `infoMode` of `infoOwner`.
void usersTrashWithInfo(const fs::path& top, mode_t infoMode, uid_t infoOwner) {
  const fs::path trash = top / (".Trash-" + uid);
  folder(trash / "files", 0700, user);
  folder(trash / "info", infoMode, infoOwner);
  folder(trash, 0700, user);
}

struct Case {
  const char* name;
  // Made as root on the fresh volume before the move.
  std::function<void(const fs::path& top)> arrange;
  // "moved to <trash folder below the top>" or "left: <reason>", with the
  // volume's top shown as "$top".
  std::string outcome;
};

// What became of $top/mine/q.sqlite: where it lies, and what its
// information file says.
std::string whereItWent(const fs::path& top) {
  if (fs::exists(top / "mine/q.sqlite")) {
    for (const char* trash : {".Trash-65534", ".Trash/65534"}) {
      if (fs::exists(top / trash / "info/q.sqlite.trashinfo")) {
        return std::string("in place, with an information file in ") + trash;
      }
    }
    return "in place";
  }
  for (const char* trash : {".Trash-65534", ".Trash/65534"}) {
    if (fs::exists(top / trash / "files/q.sqlite")) {
      const std::string info = readFile(top / trash / "info/q.sqlite.trashinfo");
      struct stat status {};
      ::lstat((top / trash).c_str(), &status);
      return std::string(trash) + (info.find("\nPath=mine/q.sqlite\n") != std::string::npos ? "" : " without its information") +
             ((status.st_mode & 07777) == 0700 && status.st_uid == user ? "" : " not the user's alone");
    }
  }
  return "nowhere";
}

// A regular file of the user's own, as the uninstall lets move.
std::optional<std::string> usersOwnFile(const Trash::Found& found) {
  if (!S_ISREG(found.status.st_mode) || found.status.st_uid != ::geteuid()) {
    return std::string("not the user's own file");
  }
  return std::nullopt;
}

// Runs Trash::move as the user; "moved", "nothing there" or "left: <reason>".
std::string moveAsUser(const fs::path& path, const fs::path& home) {
  int moved[2];
  if (::pipe(moved) != 0) {
    return "no pipe";
  }
  const int status = testing_support::runUnprivileged([&] {
    std::string outcome;
    try {
      outcome = Trash::move(path.string(), {home.string(), (home / ".local/share").string()}, usersOwnFile)
                    ? "moved"
                    : "nothing there";
    } catch (const Trash::Refusal& refusal) {
      outcome = "left: " + refusal.reason();
    }
    return ::write(moved[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size()) ? 0 : 1;
  });
  ::close(moved[1]);
  char buffer[1024] = {};
  const ssize_t count = ::read(moved[0], buffer, sizeof buffer - 1);
  ::close(moved[0]);
  return status == 0 && count > 0 ? std::string(buffer, static_cast<size_t>(count))
                                  : "the move did not run (" + std::to_string(status) + ")";
}

// Runs the cases in a child with a private mount namespace; each line of the
// result is "<case>: <outcome> | <where>", or one line "skip: <why>".
std::string runCases(const std::vector<Case>& cases, const fs::path& top, const fs::path& home) {
  int report[2];
  if (::pipe(report) != 0) {
    return "skip: no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const auto say = [&](const std::string& line) {
      const std::string withEnd = line + "\n";
      (void)!::write(report[1], withEnd.data(), withEnd.size());
    };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say(std::string("skip: no private mount namespace: ") + std::strerror(errno));
      ::_exit(0);
    }
    for (const Case& c : cases) {
      if (::mount("tmpfs", top.c_str(), "tmpfs", 0, "mode=1777,size=4m") != 0) {
        say(std::string("skip: no tmpfs: ") + std::strerror(errno));
        ::_exit(0);
      }
      folder(top / "mine", 0700, user);
      writeFile(top / "mine/q.sqlite", "recorded");
      ::chown((top / "mine/q.sqlite").c_str(), user, user);
      c.arrange(top);
      std::string outcome = moveAsUser(top / "mine/q.sqlite", home);
      for (size_t at = outcome.find(top.string()); at != std::string::npos; at = outcome.find(top.string())) {
        outcome.replace(at, top.string().size(), "$top");
      }
      say(std::string(c.name) + ": " + outcome + " | " + whereItWent(top));
      ::umount2(top.c_str(), MNT_DETACH);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  std::string lines;
  char buffer[4096];
  for (ssize_t count = 0; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    lines.append(buffer, static_cast<size_t>(count));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return lines;
}

// Only a Trash of the user's alone takes the file: one that another user
// made ready, a link, a shared ".Trash" without the sticky bit or another
// user's folder in it, or folders the user cannot write leave it in place,
// saying why, at once.
TEST(TrashTest, AnotherVolumesTrashTakesTheFileOnlyWhereItIsTheUsersAlone) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a tmpfs in a private mount namespace, and folders of other users, need root";
  }
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path top = dir / "volume";
  const fs::path home = dir / "home";
  fs::create_directories(top);
  folder(home, 0700, user);
  const std::string belongs = "belongs to uid " + std::to_string(other);
  const std::vector<Case> cases = {
      {"no Trash yet", [](const fs::path&) {}, "moved"},
      {"the user's own folder", [](const fs::path& t) { usersTrashWithInfo(t, 0700, user); }, "moved"},
      {"another user's .Trash-<uid>",
       [](const fs::path& t) {
         for (const char* part : {"", "/files", "/info"}) {
           folder(t.string() + "/.Trash-" + uid + part, 0777, other);
         }
       },
       "left: the Trash on this volume, $top/.Trash-65534, " + belongs},
      {"another user's link there",
       [](const fs::path& t) {
         folder(t / "theirs/files", 0777, other);
         folder(t / "theirs/info", 0777, other);
         ::chmod((t / "theirs").c_str(), 0777);
         fs::create_symlink(t / "theirs", t / (".Trash-" + uid));
         ::lchown((t / (".Trash-" + uid)).c_str(), other, other);
       },
       "left: the Trash on this volume, $top/.Trash-65534, is a link"},
      {"a sticky .Trash with another user's <uid> in it",
       [](const fs::path& t) {
         folder(t / ".Trash", 01777, 0);
         folder(t / ".Trash" / uid / "files", 0777, other);
         folder(t / ".Trash" / uid / "info", 0777, other);
         folder(t / ".Trash" / uid, 0777, other);
       },
       "moved"},
      {"a sticky .Trash", [](const fs::path& t) { folder(t / ".Trash", 01777, 0); }, "moved"},
      {"a .Trash without the sticky bit",
       [](const fs::path& t) {
         folder(t / ".Trash", 0777, 0);
         for (const char* part : {"", "/files", "/info"}) {
           folder(t.string() + "/.Trash/" + uid + part, 0700, user);
         }
       },
       "moved"},
      {"an info folder the user cannot write", [](const fs::path& t) { usersTrashWithInfo(t, 0500, user); },
       "left: its information folder, $top/.Trash-65534/info, cannot be written: Permission denied"},
      {"another user's info folder", [](const fs::path& t) { usersTrashWithInfo(t, 0755, other); },
       "left: the Trash on this volume, $top/.Trash-65534/info, " + belongs},
      {"the user's folder open to others",
       [](const fs::path& t) { folder(t / (".Trash-" + uid), 0755, user); },
       "left: the Trash on this volume, $top/.Trash-65534, is open to other users"},
  };
  // Where each moved file lands: the shared .Trash only when it is sticky
  // and the user's folder in it is the user's alone.
  const std::map<std::string, std::string> landing = {
      {"no Trash yet", ".Trash-65534"},
      {"the user's own folder", ".Trash-65534"},
      {"a sticky .Trash with another user's <uid> in it", ".Trash-65534"},
      {"a sticky .Trash", ".Trash/65534"},
      {"a .Trash without the sticky bit", ".Trash-65534"},
  };
  const std::string report = runCases(cases, top, home);
  if (report.starts_with("skip: ")) {
    GTEST_SKIP() << report;
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const auto lands = landing.find(c.name);
    expected.push_back(std::string(c.name) + ": " + c.outcome + " | " +
                       (lands != landing.end() ? lands->second : std::string("in place")));
  }
  std::vector<std::string> lines;
  for (size_t start = 0; start < report.size();) {
    const size_t end = report.find('\n', start);
    lines.push_back(report.substr(start, end - start));
    start = end == std::string::npos ? report.size() : end + 1;
  }
  EXPECT_EQ(lines, expected);
}

// The user's home in `dir`, with its data folder, where its Trash goes; `dir`
// itself open to the user.
fs::path usersHome(const TempDir& dir) {
  ::chmod(dir.path().c_str(), 0755);
  const fs::path home = dir / "home";
  folder(home / ".local/share", 0700, user);
  folder(home / ".local", 0700, user);
  folder(home, 0700, user);
  return home;
}

// The inode of what is at the path, a link not followed; 0 for nothing.
ino_t inodeAt(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A process of `owner` that swaps the two names in `folder` until it is
// ended, as another user who may write that folder can.
pid_t swapper(const fs::path& folder, const std::string& one, const std::string& other, uid_t owner) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(owner) != 0 || ::setuid(owner) != 0) {
      ::_exit(125);
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (;;) {
      ::renameat2(fd, one.c_str(), fd, other.c_str(), RENAME_EXCHANGE);
    }
  }
  return child;
}

// Another user who may write a folder on the file's path swaps what is
// there with their own over and over while the user moves the file: any
// move reported is of the very file the user had, and a file of theirs
// that the move took meanwhile is put back, never left in the Trash.
TEST(TrashTest, AReportedMoveIsAlwaysOfTheFileChecked) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "folders of two other users need root";
  }
  constexpr uid_t neighbour = 65533;
  constexpr int tries = 60;
  TempDir dir;
  const fs::path home = usersHome(dir);
  const fs::path atk = dir / "vol/atk";
  folder(dir / "vol", 0755, 0);
  // The user's file below a folder of the user's in the neighbour's folder
  // (which they swap), or right in the neighbour's folder (whose entries
  // they swap).
  const struct {
    const char* name;
    fs::path file;
    fs::path theirs;
    std::string one;
    std::string other;
  } cases[] = {
      {"the user's folder swapped", atk / "sub/q.sqlite", atk / "evil/q.sqlite", "sub", "evil"},
      {"the file swapped", atk / "q.sqlite", atk / "evil.sqlite", "q.sqlite", "evil.sqlite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int moves = 0;
    std::vector<std::string> wrong;
    for (int attempt = 0; attempt < tries; ++attempt) {
      fs::remove_all(atk);
      fs::remove_all(home / ".local/share/Trash");
      folder(atk, 0777, neighbour);
      folder(c.file.parent_path(), c.file.parent_path() == atk ? 0777 : 0700,
             c.file.parent_path() == atk ? neighbour : user);
      folder(c.theirs.parent_path(), c.theirs.parent_path() == atk ? 0777 : 0755, neighbour);
      writeFile(c.file, "mine");
      ::chown(c.file.c_str(), user, user);
      writeFile(c.theirs, "theirs");
      ::chown(c.theirs.c_str(), neighbour, neighbour);
      const ino_t mine = inodeAt(c.file);
      const ino_t theirs = inodeAt(c.theirs);
      const pid_t swapping = swapper(atk, c.one, c.other, neighbour);
      const std::string outcome = moveAsUser(c.file, home);
      ::kill(swapping, SIGKILL);
      ::waitpid(swapping, nullptr, 0);
      const ino_t trashed = inodeAt(home / ".local/share/Trash/files/q.sqlite");
      if (outcome == "moved") {
        ++moves;
        if (trashed != mine) {
          wrong.push_back("reported moved, but the Trash holds " + std::string(trashed == theirs ? "theirs" : "nothing"));
        }
      } else if (!outcome.starts_with("left: ")) {
        wrong.push_back(outcome);
      } else if (trashed != 0) {
        wrong.push_back("left (" + outcome + "), but the Trash holds " + (trashed == theirs ? "theirs" : "mine"));
      }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
    // The race leaves the move its chance: some tries find the user's file.
    EXPECT_GT(moves, 0);
  }
}

// The file's folder is reached through a link only where the link is the
// user's own or root's: another user's link, which could lead anywhere, is
// not followed and the file stays.
TEST(TrashTest, TheFilesFolderIsReachedThroughNoLinkOfAnotherUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "links of other users need root";
  }
  TempDir dir;
  const fs::path home = usersHome(dir);
  folder(dir / "links", 0777, 0);
  const struct {
    const char* name;
    uid_t linkOwner;
    std::string outcome;
  } cases[] = {
      {"the user's own link", user, "moved"},
      {"root's link", 0, "moved"},
      {"another user's link", 65533,
       "left: its folder is reached through " + (dir / "links/data").string() +
           ", a link of another user (uid 65533), which Quillmere does not follow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "real");
    fs::remove_all(dir / "links/data");
    fs::remove_all(home / ".local/share/Trash");
    folder(dir / "real", 0700, user);
    writeFile(dir / "real/q.sqlite", "mine");
    ::chown((dir / "real/q.sqlite").c_str(), user, user);
    fs::create_symlink(dir / "real", dir / "links/data");
    ::lchown((dir / "links/data").c_str(), c.linkOwner, c.linkOwner);
    EXPECT_EQ(moveAsUser(dir / "links/data/q.sqlite", home), c.outcome);
    EXPECT_EQ(fs::exists(dir / "real/q.sqlite"), c.outcome != "moved");
  }
}

}  // namespace trash_test
