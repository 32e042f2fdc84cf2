#include "core/collector-support/CollectorPause.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace collector_pause_test {

namespace fs = std::filesystem;
using CollectorPause::Point;
using testing_support::TempDir;

TEST(CollectorPauseTest, MarkerSitsNextToTheRealDatabase) {
  TempDir dir;
  const fs::path real = fs::canonical(dir.path());
  fs::create_directory(real / "data");
  testing_support::writeFile(real / "data" / "q.sqlite", "");
  fs::create_directory_symlink(real / "data", real / "link");

  EXPECT_EQ(CollectorPause::markerPath(real / "link" / "q.sqlite"), (real / "data" / "q.sqlite.paused").string());
  EXPECT_EQ(CollectorPause::markerPath((real / "link" / ".." / "data" / "q.sqlite").string()),
            (real / "data" / "q.sqlite.paused").string());
  // Not there yet: only the folder is resolved.
  EXPECT_EQ(CollectorPause::markerPath(real / "link" / "new.sqlite"), (real / "data" / "new.sqlite.paused").string());
  // Neither resolves: unchanged.
  EXPECT_EQ(CollectorPause::markerPath(real / "missing" / "q.sqlite"),
            (real / "missing" / "q.sqlite.paused").string());
  EXPECT_EQ(CollectorPause::markerPath("no-such-file.sqlite"), "no-such-file.sqlite.paused");
  EXPECT_EQ(CollectorPause::markerPath("/no-such-file.sqlite"), "/no-such-file.sqlite.paused");
  EXPECT_EQ(CollectorPause::markerPath((real / "data").string() + "/"), (real / "data").string() + ".paused");
}

TEST(CollectorPauseTest, AnyFileAtTheMarkerPauses) {
  TempDir dir;
  const std::string database = (fs::canonical(dir.path()) / "q.sqlite").string();
  EXPECT_FALSE(CollectorPause::isPaused(database));
  testing_support::writeFile(database + ".paused", "ignored");
  EXPECT_TRUE(CollectorPause::isPaused(database));
  fs::remove(database + ".paused");
  fs::create_symlink("/nowhere/at/all", database + ".paused");
  EXPECT_TRUE(CollectorPause::isPaused(database));
}

TEST(CollectorPauseTest, Messages) {
  for (Point point : {Point::start, Point::afterWaitingForLock, Point::reading}) {
    EXPECT_EQ(CollectorPause::message(false, "/d/q.sqlite.paused", point), std::nullopt);
  }
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::start),
            "recording is paused by /d/q.sqlite.paused; exiting");
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::afterWaitingForLock),
            "recording is paused by /d/q.sqlite.paused; exiting");
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::reading),
            "recording was paused by /d/q.sqlite.paused; writing what is buffered and exiting");
}

}  // namespace collector_pause_test
