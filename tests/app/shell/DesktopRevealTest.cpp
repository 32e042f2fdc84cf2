// Showing a file when no file manager answers over the session bus: the
// folder goes to xdg-open, and the person hears when that fails too. The
// xdg-open here is a script on PATH that logs what it was given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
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

// Reveals `file` and waits until xdg-open logged its argument or the failure
// came, then a little longer for a failure that should not come.
Outcome reveal(const std::string& file, const std::filesystem::path& log) {
  Outcome outcome;
  Desktop::revealFile(file, [&outcome](const std::string& failure) { outcome.failure = failure; });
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

TEST(DesktopRevealTest, OpensTheFoldersWithXdgOpenAndSaysSoWhenThatFails) {
  struct Case {
    const char* name;
    // The script's exit status; none when there is no xdg-open at all.
    std::optional<int> exitStatus;
    bool fails;
  };
  const Case cases[] = {
      {"xdg-open opens the folder", 0, false},
      {"xdg-open finds no application", 3, true},
      {"no xdg-open", std::nullopt, true},
  };
  for (const Case& c : cases) {
    TempDir bin;
    TempDir home;
    const std::filesystem::path log = home / "opened";
    if (c.exitStatus) {
      writeFile(bin / "xdg-open",
                "#!/bin/sh\nprintf '%s' \"$1\" > '" + log.string() + "'\nexit " + std::to_string(*c.exitStatus) + "\n");
      std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    const std::string folder = (home / "Agent folder").string();
    writeFile(home / "Agent folder" / "CLAUDE.md", "x");
    std::optional<Outcome> outcome;
    {
      OnlyPath path(bin.path());
      outcome = reveal(folder + "/CLAUDE.md", log);
    }
    if (c.exitStatus) {
      EXPECT_EQ(outcome->opened, folder) << c.name;
    }
    if (c.fails) {
      ASSERT_TRUE(outcome->failure) << c.name;
      EXPECT_EQ(*outcome->failure, Desktop::revealFailure(folder)) << c.name;
      EXPECT_NE(outcome->failure->find(folder), std::string::npos) << c.name;
    } else {
      EXPECT_FALSE(outcome->failure) << c.name << ": " << outcome->failure.value_or("");
    }
  }
}

}  // namespace desktop_reveal_test
