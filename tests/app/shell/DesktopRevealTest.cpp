// Showing a file when no file manager answers over the session bus, opening
// a folder and opening a link: the folder or link goes to xdg-open, and the person hears
// when that fails too. The xdg-open here is a script on PATH that logs what
// it was given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/Desktop.h"
#include "tests/support/TempDir.h"

namespace desktop_reveal_test {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// PATH holds only `folder` until the object goes away.
class OnlyPath {
 public:
  explicit OnlyPath(const std::filesystem::path& folder) : saved_(qgetenv("PATH")) {
    qputenv("PATH", QByteArray::fromStdString(folder.string()));
  }
  ~OnlyPath() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

struct Outcome {
  std::optional<std::string> failure;
  std::string opened;
};

// Starts `open` with a callback for the failure and waits until xdg-open
// logged its argument or the failure came, then a little longer for a failure
// that should not come.
Outcome opening(const std::function<void(std::function<void(const std::string&)>)>& open,
                const std::filesystem::path& log) {
  Outcome outcome;
  open([&outcome](const std::string& failure) { outcome.failure = failure; });
  QElapsedTimer timer;
  timer.start();
  while (!outcome.failure && readFile(log).empty() && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(5);
  }
  const qint64 settled = timer.elapsed();
  while (timer.elapsed() < settled + 300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  outcome.opened = readFile(log);
  return outcome;
}

// A file's folder shown without a file manager, a folder opened (the login
// items') and a link all go to xdg-open; the person hears when there is none
// or it fails, in a sentence that names what did not open.
TEST(DesktopRevealTest, OpensFoldersAndLinksWithXdgOpenAndSaysSoWhenThatFails) {
  struct Case {
    const char* name;
    // The script's exit status; none when there is no xdg-open at all.
    std::optional<int> exitStatus;
    bool fails;
  };
  const Case cases[] = {
      {"xdg-open opens it", 0, false},
      {"xdg-open finds no application", 3, true},
      {"no xdg-open", std::nullopt, true},
  };
  enum class Kind { fileShown, folderOpened, link };
  const std::string link = "https://quillmere.app/a?b=1&c=%20";
  for (const Case& c : cases) {
    for (const Kind kind : {Kind::fileShown, Kind::folderOpened, Kind::link}) {
      SCOPED_TRACE(std::string(c.name) + (kind == Kind::link           ? ", a link"
                                          : kind == Kind::folderOpened ? ", a folder opened"
                                                                       : ", a file shown"));
      TempDir bin;
      TempDir home;
      const std::filesystem::path log = home / "opened";
      if (c.exitStatus) {
        writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + log.string() + "'\nexit " +
                                        std::to_string(*c.exitStatus) + "\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
      }
      const std::string folder = (home / "Agent folder").string();
      writeFile(home / "Agent folder" / "CLAUDE.md", "x");
      std::optional<Outcome> outcome;
      {
        OnlyPath path(bin.path());
        outcome = opening(
            [&](std::function<void(const std::string&)> failed) {
              switch (kind) {
                case Kind::fileShown:
                  Desktop::revealFile(folder + "/CLAUDE.md", std::move(failed));
                  break;
                case Kind::folderOpened:
                  Desktop::openFolder(folder, std::move(failed));
                  break;
                case Kind::link:
                  Desktop::openLink(link, std::move(failed));
                  break;
              }
            },
            log);
      }
      const std::string target = kind == Kind::link ? link : folder;
      if (c.exitStatus) {
        EXPECT_EQ(outcome->opened, target);
      }
      if (c.fails) {
        ASSERT_TRUE(outcome->failure);
        EXPECT_EQ(*outcome->failure, kind == Kind::link           ? Desktop::linkFailure(link)
                                     : kind == Kind::folderOpened ? Desktop::folderFailure(folder)
                                                                  : Desktop::revealFailure(folder));
        EXPECT_NE(outcome->failure->find(target), std::string::npos);
      } else {
        EXPECT_FALSE(outcome->failure) << outcome->failure.value_or("");
      }
    }
  }
}

}  // namespace desktop_reveal_test
