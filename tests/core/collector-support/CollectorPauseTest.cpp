/*
 * Tests the pause marker that stops recording. markerPath places "<database>.paused" beside the
 * database's resolved location; markerAt reports a marker's standing, owner and ignored line;
 * isPaused answers for the running user; databaseMarker judges by the database's owner; message
 * builds the exit text for each point. The ownership tests need root and hand files to another
 * user, and are skipped otherwise.
 */
#include "core/collector-support/CollectorPause.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace collector_pause_test {

namespace fs = std::filesystem;
using CollectorPause::Point;
using testing_support::TempDir;

TEST(CollectorPauseTest, MarkerSitsNextToTheRealDatabase) {
  TempDir dir;
  // The temporary folder is resolved first so the expected paths hold no links.
  const fs::path real = fs::canonical(dir.path());
  fs::create_directory(real / "data");
  testing_support::writeFile(real / "data" / "q.sqlite", "");
  fs::create_directory_symlink(real / "data", real / "link");

  // Through the linked folder the marker lands beside the real file in "data".
  EXPECT_EQ(CollectorPause::markerPath(real / "link" / "q.sqlite"), (real / "data" / "q.sqlite.paused").string());
  // A path with ".." after the link still ends at the same marker.
  EXPECT_EQ(CollectorPause::markerPath((real / "link" / ".." / "data" / "q.sqlite").string()),
            (real / "data" / "q.sqlite.paused").string());
  // Not there yet: only the folder is resolved.
  EXPECT_EQ(CollectorPause::markerPath(real / "link" / "new.sqlite"), (real / "data" / "new.sqlite.paused").string());
  // Neither resolves: unchanged.
  EXPECT_EQ(CollectorPause::markerPath(real / "missing" / "q.sqlite"),
            (real / "missing" / "q.sqlite.paused").string());
  // A relative name that resolves nowhere is kept as given, not made absolute.
  EXPECT_EQ(CollectorPause::markerPath("no-such-file.sqlite"), "no-such-file.sqlite.paused");
  EXPECT_EQ(CollectorPause::markerPath("/no-such-file.sqlite"), "/no-such-file.sqlite.paused");
  // A trailing slash names the folder itself: "<real>/data/" gives "<real>/data.paused".
  EXPECT_EQ(CollectorPause::markerPath((real / "data").string() + "/"), (real / "data").string() + ".paused");
}

// Only the user's own marker pauses, a link by its own owner whatever it
// leads to; another user's, as in a folder open to all, is ignored with a
// line that names it and its owner. Each case is looked at by root and by a
// child dropped to another user, for whom the owners swap.
TEST(CollectorPauseTest, OnlyTheUsersOwnMarkerPauses) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  // The expected messages below show this user as uid 65534.
  const uid_t other = testing_support::unprivilegedUserID;
  struct Case {
    const char* name;
    bool link;
    uid_t owner;
    // A link's target and its owner.
    uid_t targetOwner = 0;
  };
  const Case cases[] = {
      {"root's file", false, 0},
      {"another user's file", false, other},
      {"root's link to another user's file", true, 0, other},
      {"another user's link to root's file", true, other, 0},
      {"another user's link to its own file", true, other, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A folder open to all, as /tmp is.
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    // The database need not exist; only its folder is resolved.
    const std::string database = (fs::canonical(dir.path()) / "q.sqlite").string();
    const std::string marker = CollectorPause::markerPath(database);
    const std::string target = (dir / "target").string();
    if (c.link) {
      testing_support::writeFile(target, "");
      ASSERT_EQ(::chown(target.c_str(), c.targetOwner, c.targetOwner), 0);
      fs::create_symlink(target, marker);
    } else {
      testing_support::writeFile(marker, "");
    }
    // lchown sets the owner of the link itself, not its target, so the link cases show that only
    // the link's owner is judged.
    ASSERT_EQ(::lchown(marker.c_str(), c.owner, c.owner), 0);

    // Every marker is looked at by root and by the other user; the expected standing is own
    // exactly when the owner is the reader.
    for (const uid_t reader : {uid_t{0}, other}) {
      SCOPED_TRACE(reader == 0 ? "looked at by root" : "looked at by another user");
      const auto look = [&] {
        const CollectorPause::Marker found = CollectorPause::markerAt(marker);
        // Returns 10 instead of the standing when pauses() and isPaused disagree, so the
        // comparison also checks that both give the same answer.
        return found.pauses() == CollectorPause::isPaused(database) ? static_cast<int>(found.standing) : 10;
      };
      const int standing = reader == 0 ? look() : testing_support::runUnprivileged(look);
      EXPECT_EQ(standing, static_cast<int>(c.owner == reader ? CollectorPause::Marker::Standing::own
                                                             : CollectorPause::Marker::Standing::another));
    }
    const CollectorPause::Marker found = CollectorPause::markerAt(marker);
    EXPECT_EQ(found.owner, c.owner);
    // The test runs as root, so a marker owned by uid 0 has no ignored line; any other owner is
    // named with its uid.
    EXPECT_EQ(found.ignoredLine, c.owner == 0 ? std::string()
                                              : marker + ": belongs to another user (uid 65534); only the user's own "
                                                         "pause marker pauses recording, so it is ignored");
  }
}

// One who reads a database judges its marker as the collector that records
// to it does: by the database's owner, whose marker alone pauses that
// collector; the line says whose marker it is and whose would count. Where
// the database is the reader's own, or not there, the reader's own rule holds.
TEST(CollectorPauseTest, AReaderJudgesTheMarkerByTheDatabasesOwner) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  const uid_t other = testing_support::unprivilegedUserID;
  struct Case {
    const char* name;
    std::optional<uid_t> databaseOwner;
    uid_t markerOwner;
    bool pauses;
    std::optional<uid_t> collectorUser;
    std::string line;
  };
  // Shared ending of the line for a marker that is not the database owner's.
  const std::string ignored =
      "; only the owner's own pause marker pauses the collector that records to it, so it is ignored";
  // With a database owned by 65534, only its owner's marker pauses and collectorUser names that
  // owner; where the database is root's or missing, collectorUser is empty and the plain own-user
  // message applies.
  const Case cases[] = {
      {"the owner's marker beside the owner's database", other, other, true, other, ""},
      {"the reader's marker beside another user's database", other, 0, false, other,
       ": belongs to uid 0, not to the database's owner (uid 65534)" + ignored},
      {"a third user's marker beside another user's database", other, 4242, false, other,
       ": belongs to uid 4242, not to the database's owner (uid 65534)" + ignored},
      {"the reader's marker beside its own database", uid_t{0}, 0, true, std::nullopt, ""},
      {"another user's marker beside the reader's own database", uid_t{0}, other, false, std::nullopt,
       ": belongs to another user (uid 65534); only the user's own pause marker pauses recording, so it is ignored"},
      {"another user's marker where there is no database", std::nullopt, other, false, std::nullopt,
       ": belongs to another user (uid 65534); only the user's own pause marker pauses recording, so it is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string database = (fs::canonical(dir.path()) / "q.sqlite").string();
    if (c.databaseOwner) {
      testing_support::writeFile(database, "");
      ASSERT_EQ(::chown(database.c_str(), *c.databaseOwner, *c.databaseOwner), 0);
    }
    const std::string marker = CollectorPause::markerPath(database);
    testing_support::writeFile(marker, "");
    ASSERT_EQ(::chown(marker.c_str(), c.markerOwner, c.markerOwner), 0);
    const CollectorPause::Marker found = CollectorPause::databaseMarker(database);
    EXPECT_EQ(found.pauses(), c.pauses);
    EXPECT_EQ(found.owner, c.markerOwner);
    EXPECT_EQ(found.collectorUser, c.collectorUser);
    EXPECT_EQ(found.ignoredLine, c.line.empty() ? std::string() : marker + c.line);
    // The collector's own rule is the reader's user's, whoever owns the database.
    EXPECT_EQ(CollectorPause::isPaused(database), c.markerOwner == 0);
  }
  TempDir dir;
  const std::string database = (fs::canonical(dir.path()) / "q.sqlite").string();
  testing_support::writeFile(database, "");
  ASSERT_EQ(::chown(database.c_str(), other, other), 0);
  // With no marker the standing is absent, yet collectorUser still names the database's owner.
  const CollectorPause::Marker nothing = CollectorPause::databaseMarker(database);
  EXPECT_EQ(nothing.standing, CollectorPause::Marker::Standing::absent);
  EXPECT_EQ(nothing.collectorUser, other);
}

// No marker means no pause; a dangling link of the user's own pauses, since only the link's owner
// is judged.
TEST(CollectorPauseTest, NothingThereIsNoPauseAndAnOwnDanglingLinkPauses) {
  TempDir dir;
  const std::string database = (fs::canonical(dir.path()) / "q.sqlite").string();
  EXPECT_EQ(CollectorPause::markerAt(database + ".paused").standing, CollectorPause::Marker::Standing::absent);
  EXPECT_FALSE(CollectorPause::isPaused(database));
  fs::create_symlink("/nowhere/at/all", database + ".paused");
  EXPECT_TRUE(CollectorPause::isPaused(database));
}

TEST(CollectorPauseTest, Messages) {
  // Not paused gives no message at any point.
  for (Point point : {Point::start, Point::afterWaitingForLock, Point::reading}) {
    EXPECT_EQ(CollectorPause::message(false, "/d/q.sqlite.paused", point), std::nullopt);
  }
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::start),
            "recording is paused by /d/q.sqlite.paused; exiting");
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::afterWaitingForLock),
            "recording is paused by /d/q.sqlite.paused; exiting");
  // Only while reading does the text say "was paused" and that buffered data is written first.
  EXPECT_EQ(CollectorPause::message(true, "/d/q.sqlite.paused", Point::reading),
            "recording was paused by /d/q.sqlite.paused; writing what is buffered and exiting");
}

}  // namespace collector_pause_test
