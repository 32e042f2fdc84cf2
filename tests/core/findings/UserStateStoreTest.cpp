/*
 * Exercises UserStateStore against real files in temporary folders. It covers creating the
 * database, its folders and its schema with fixed permissions. It checks that foreign, newer,
 * damaged or altered files are refused without a byte being written, and that a file that may not
 * be written is still read. It checks refusal of files, links and companion files owned by other
 * users, and the status, note, summary, earlier-resolution and capture operations. Tests that give
 * files to another user skip unless run as root, and several run work in forked children: either
 * dropped to an unprivileged user, or released together to race on one database.
 */
#include "core/findings/UserStateStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/CollectorSchema.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/Statement.h"
#include "tests/support/CompanionRace.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runUnprivileged;
using testing_support::TempDir;
using testing_support::writeFile;

namespace user_state_store_test {

// Builds a subject of the app kind with the given name and bundle id.
FindingSubject appSubject(const std::string& name, const std::string& bundleID) {
  FindingSubject subject;
  subject.kind = FindingSubject::Kind::app;
  subject.name = name;
  subject.bundleID = bundleID;
  return subject;
}

// Builds a reference with a fixed title. The defaults give the Mail app subject and the
// sleep-prevented rule, so references built without them share rule and subject, which the
// earlier-resolution tests depend on.
FindingReference reference(const std::string& id, int64_t start, int64_t end,
                           const FindingSubject& subject = appSubject("Mail", "com.apple.mail"),
                           const std::string& rule = "sleep-prevented") {
  return FindingReference{id, rule, "Kept the Mac awake", subject, start, end};
}

// Returns the first column of the first row, or -1 when the query yields no row, so a missing row
// shows up as a mismatch in the assertion.
int64_t queryInt(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.int64(0) : -1;
}

// Returns the first column of the first row as text, or an empty string when there is no row.
std::string queryText(Connection& connection, const std::string& sql) {
  Statement statement = connection.prepare(sql);
  return statement.step() ? statement.text(0) : "";
}

// A plain read-write connection that creates the file, for building fixtures.
std::shared_ptr<Connection> openFixture(const std::string& path) {
  return Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// The error of `body`, which must throw a StoreError.
StoreError storeError(const std::function<void()>& body) {
  try {
    body();
  } catch (const StoreError& error) {
    return error;
  }
  // Reached only when body returned normally: the test is marked failed, and closed() is returned
  // only so the caller has a value to compare.
  ADD_FAILURE() << "no error";
  return StoreError::closed();
}

int64_t rows(UserStateStore& store, const std::string& table) {
  // Counts rows through the store's own connection. The table name is pasted into the SQL, so only
  // the fixed names used in these tests go in.
  return queryInt(*store.connection(), "SELECT count(*) FROM " + table);
}

// openExisting on a missing path returns null and creates nothing, not even the parent folders.
// openOrCreate then makes every missing folder with mode 0700 and the file with mode 0600. It sets
// schema version 1 and write-ahead logging, and creates strict tables with their declared indexes.
TEST(UserStateStoreTest, MissingFileIsCreatedWithFolderSchemaAndWAL) {
  TempDir dir;
  const std::string path = (dir / "a" / "b" / "user.sqlite").string();
  EXPECT_EQ(UserStateStore::openExisting(path), nullptr);
  EXPECT_FALSE(fs::exists(dir / "a"));

  {
    const auto store = UserStateStore::openOrCreate(path);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->hasSchema());
    EXPECT_EQ(store->path(), path);
    EXPECT_EQ(store->userVersion(), 1);
    Connection& connection = *store->connection();
    EXPECT_EQ(queryInt(connection, "PRAGMA application_id"), 1364022611);
    EXPECT_EQ(queryText(connection, "PRAGMA journal_mode"), "wal");
    // Lists each user table with its strict flag, sorted by name, so any table created without
    // STRICT would show 0.
    EXPECT_EQ(queryText(connection,
                        "SELECT group_concat(name || ':' || strict, ',') FROM "
                        "(SELECT name, strict FROM pragma_table_list WHERE schema = 'main' AND name NOT LIKE "
                        "'sqlite_%' ORDER BY name)"),
              "capture:1,finding:1,note:1,status_change:1");
    // The sql IS NOT NULL filter leaves out the indexes SQLite makes itself for constraints, so
    // only declared indexes are listed.
    EXPECT_EQ(queryText(connection,
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY name)"),
              "capture_by_time,finding_by_subject,note_by_finding,status_change_by_finding");
    // One status row is written so that the reopening below can show the data survived.
    store->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 100, 200), 300, "dana", "app");
  }
  struct stat status {};
  // Each created level of the folder tree is checked, not only the innermost one.
  ASSERT_EQ(::stat((dir / "a").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // Opening again changes nothing.
  const auto again = UserStateStore::openOrCreate(path);
  // A second openOrCreate on an existing schema neither bumps the version nor loses the row.
  EXPECT_EQ(again->userVersion(), 1);
  EXPECT_EQ(rows(*again, "status_change"), 1);
  const auto reader = UserStateStore::openExisting(path);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->hasSchema());
  // The third argument is the note limit; the status written by the first store is read back here.
  EXPECT_EQ(reader->userRecord("sleep-0000000001", std::nullopt, 10).latest->author, "dana");
}

// A zero-length file and an SQLite file with no tables both read as holding no user state. Every
// read comes back empty, the version is 0 and the file stays byte for byte the same. openOrCreate
// can afterwards give the same file the schema.
TEST(UserStateStoreTest, EmptyFilesReadAsNoUserState) {
  TempDir dir;
  const std::string zeroLength = (dir / "zero.sqlite").string();
  writeFile(zeroLength, "");
  // An SQLite file with a header but no schema objects and no identity.
  const std::string emptyDatabase = (dir / "empty.sqlite").string();
  {
    const auto connection = openFixture(emptyDatabase);
    // Creating and dropping a table leaves a valid SQLite header with an empty schema, unlike the
    // zero-length file.
    connection->execute("CREATE TABLE t (x); DROP TABLE t;");
  }
  for (const std::string& path : {zeroLength, emptyDatabase}) {
    SCOPED_TRACE(path);
    const std::string before = readFile(path);
    {
      const auto store = UserStateStore::openExisting(path);
      ASSERT_NE(store, nullptr);
      EXPECT_FALSE(store->hasSchema());
      EXPECT_TRUE(store->userRecords({reference("sleep-0000000001", 1, 2)}).empty());
      EXPECT_EQ(store->userRecord("sleep-0000000001", reference("sleep-0000000001", 1, 2), 5),
                FindingUserRecord::empty());
      EXPECT_EQ(store->captureCount(0), 0);
      EXPECT_TRUE(store->captureTimes(0).empty());
      EXPECT_EQ(store->userVersion(), 0);
      // The reading store cannot write.
      EXPECT_TRUE(storeError([&] {
                    // The write fails with an SQLite error, showing that the connection from
                    // openExisting does not write.
                    store->setStatus(FindingStatus::open, reference("x", 1, 2), 3, "dana", "app");
                  }).is<StoreError::Sqlite>());
    }
    // Compared after the store has gone out of scope, so anything written while closing would also
    // be caught.
    EXPECT_TRUE(readFile(path) == before) << "the file changed";

    // The same path is then given the schema in place; this works only because nothing marked the
    // file as foreign.
    const auto writer = UserStateStore::openOrCreate(path);
    EXPECT_TRUE(writer->hasSchema());
    EXPECT_EQ(writer->userVersion(), 1);
  }
}

// Each built file must be refused by both openers with the expected error. It must be left byte
// for byte unchanged, with no -wal or -shm file made beside it.
TEST(UserStateStoreTest, FilesOfOthersAreRefusedAndLeftUnchanged) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> build;
    std::function<void(const StoreError&, const std::string&)> check;
  };
  // Makes a builder that runs the given SQL on a new SQLite file at the path.
  const auto sqliteFile = [](const std::string& sql) {
    return [sql](const std::string& path) { openFixture(path)->execute(sql); };
  };
  // Checks for the generic error that the file is not a user-state database.
  const auto notOurs = [](const StoreError& error, const std::string& path) {
    EXPECT_EQ(error, StoreError::notAQuillmereDatabase(path)) << error.what();
  };
  // A user-state file of ours, changed afterwards.
  const auto crafted = [](const std::string& sql) {
    // The file first gets the real schema, and only then is changed, so the schema check and not
    // the identity check must catch it.
    return [sql](const std::string& path) {
      UserStateStore::openOrCreate(path);
      openFixture(path)->execute(sql);
    };
  };
  // Expects the newer-version error naming the version found and the supported version 1.
  const auto newer = [](int64_t found) {
    return [found](const StoreError& error, const std::string&) {
      EXPECT_EQ(error, StoreError::unsupportedSchemaVersion(found, 1)) << error.what();
    };
  };
  const Case cases[] = {
      {"the collector's database",
       [](const std::string& path) { CollectorSchema::migrate(*openFixture(path), path); },
       [](const StoreError& error, const std::string& path) {
         // A real collector database is reported as another SQLite database rather than with the
         // generic error.
         EXPECT_EQ(error.description(), "invalid argument: " + path +
                                            " is another SQLite database (such as the collector's), not a "
                                            "user-state database");
       }},
      {"another program's file without an id", sqliteFile("CREATE TABLE notes (x); INSERT INTO notes VALUES (1)"),
       notOurs},
      {"another program's versioned file without an id", sqliteFile("PRAGMA user_version = 1"), notOurs},
      {"our id without a version", sqliteFile("PRAGMA application_id = 1364022611"), notOurs},
      {"a newer version", sqliteFile("PRAGMA application_id = 1364022611; PRAGMA user_version = 2"), newer(2)},
      {"a newer version in write-ahead-log mode",
       sqliteFile("PRAGMA journal_mode = WAL; PRAGMA application_id = 1364022611; PRAGMA user_version = 2; "
                  "CREATE TABLE t (x)"),
       newer(2)},
      {"another program's file in write-ahead-log mode",
       sqliteFile("PRAGMA journal_mode = WAL; PRAGMA application_id = 7; PRAGMA user_version = 3; CREATE TABLE t (x)"),
       [](const StoreError& error, const std::string& path) {
         // A write-ahead-log file with a different application id gets the same wording as the
         // collector's database.
         EXPECT_EQ(error.description(), "invalid argument: " + path +
                                            " is another SQLite database (such as the collector's), not a "
                                            "user-state database");
       }},
      {"a negative version", sqliteFile("PRAGMA application_id = 1364022611; PRAGMA user_version = -1"), notOurs},
      {"ours with a view reading without end in place of a table",
       crafted("DROP TABLE capture; CREATE VIEW capture AS WITH RECURSIVE c(x) AS (VALUES(1) UNION ALL "
               "SELECT x + 1 FROM c) SELECT x AS id, x AS at, 1 AS pid, 1 AS seconds, NULL AS finding_id, "
               "'' AS file, 0 AS bytes FROM c"),
       notOurs},
      {"ours with a trigger", crafted("CREATE TRIGGER note_added AFTER INSERT ON note BEGIN DELETE FROM finding; END"),
       notOurs},
      {"ours with an extra view", crafted("CREATE VIEW every_finding AS SELECT * FROM finding"), notOurs},
      {"a short text file", [](const std::string& path) { writeFile(path, "just some notes\n"); }, notOurs},
      {"a long text file", [](const std::string& path) { writeFile(path, std::string(5000, 'n')); }, notOurs},
  };
  int index = 0;
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case gets its own file, so no case sees what an earlier one built.
    const std::string path = (dir / ("file" + std::to_string(index++) + ".sqlite")).string();
    testCase.build(path);
    const std::string before = readFile(path);
    // A build that wrote nothing would make the unchanged-file check below prove nothing.
    ASSERT_FALSE(before.empty());
    // Both openers must refuse, each with the same error.
    testCase.check(storeError([&] { UserStateStore::openOrCreate(path); }), path);
    testCase.check(storeError([&] { UserStateStore::openExisting(path); }), path);
    // Not a byte written: in particular not switched to write-ahead logging.
    EXPECT_TRUE(readFile(path) == before) << "the file changed";
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
  }
}

// Overwrites pages `first` to `last` (from 1) with garbage, as `dd` would.
void damagePages(const std::string& path, int first, int last) {
  std::string bytes = readFile(path);
  // Pages are taken as 4096 bytes, so pages 2 to 3 are bytes 4096 to 12287. The file must be at
  // least last pages long, which the test below asserts.
  for (size_t index = static_cast<size_t>(first - 1) * 4096; index < static_cast<size_t>(last) * 4096; ++index) {
    bytes[index] = '\xA5';
  }
  writeFile(path, bytes);
}

// A file with damaged pages, or cut short, is refused before anything is
// written to it, and left byte for byte as it was with nothing beside it.
TEST(UserStateStoreTest, ADamagedFileIsRefusedBeforeAnyWrite) {
  TempDir dir;
  const std::string path = (dir / "user.sqlite").string();
  {
    const auto store = UserStateStore::openOrCreate(path);
    // Four notes of 1500 characters push the file past four pages, so the damaged pages hold real
    // data.
    for (int k = 0; k < 4; ++k) {
      store->addNote(reference("sleep-000000000" + std::to_string(k), 1, 2), std::string(1500, 'n'), 3, "me", "cli");
    }
  }
  // With no log left after closing, the whole database is in the main file, so the damage reaches
  // all of it.
  ASSERT_FALSE(fs::exists(path + "-wal"));
  ASSERT_GT(fs::file_size(path), 4u * 4096);
  const std::string intact = readFile(path);
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"two pages overwritten", [&] { damagePages(path, 2, 3); }},
      {"cut short", [&] { fs::resize_file(path, intact.size() - 1000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the intact bytes, so the damage from one case does not carry
    // into the next.
    writeFile(path, intact);
    c.damage();
    const std::string damaged = readFile(path);
    const StoreError error = storeError([&] { UserStateStore::openOrCreate(path); });
    // The low byte of the extended result code is the primary code, so any SQLITE_CORRUPT variant
    // passes.
    EXPECT_EQ(error.sqliteCode() & 0xFF, SQLITE_CORRUPT) << error.what();
    EXPECT_TRUE(readFile(path) == damaged) << "the file changed";
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
  }
}

// A file of this user's that it may not write is read all the same (as the
// unprivileged user: root may write anything), also where no companion can
// be made beside it; a write says it cannot be written.
TEST(UserStateStoreTest, AFileThatCannotBeWrittenIsReadOnly) {
  TempDir dir;
  // Others may pass through the temporary folder, so the unprivileged child can reach the file
  // inside it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path folder = dir / "state";
  fs::create_directory(folder);
  const std::string path = (folder / "user.sqlite").string();
  UserStateStore::openOrCreate(path)->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 1, 2), 3,
                                                "dana", "app");
  ASSERT_FALSE(fs::exists(path + "-wal"));
  // The other user's own file, which only another user's is not read for.
  ASSERT_EQ(::chown(path.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = readFile(path);
  // The same checks run whether or not the unprivileged user may create files in the folder.
  for (const bool folderWritable : {false, true}) {
    SCOPED_TRACE(folderWritable ? "in a folder the user may write" : "in a folder the user may not write");
    fs::permissions(folder, folderWritable ? fs::perms::all
                                           : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    // The child returns 0 only if it reads dana's status and openOrCreate then fails with EACCES
    // on the file itself, with the exact message. The values 1, 2 and 3 say which step went wrong.
    const int status = runUnprivileged([&] {
      const auto store = UserStateStore::openExisting(path);
      if (!store || store->userRecord("sleep-0000000001", std::nullopt, 5).latest->author != "dana") {
        return 1;
      }
      try {
        UserStateStore::openOrCreate(path);
        return 2;
      } catch (const StoreError& error) {
        const auto* failure = error.as<StoreError::FileSystem>();
        return failure != nullptr && failure->path == path && failure->errorNumber == EACCES &&
                       failure->message == "cannot be written: Permission denied"
                   ? 0
                   : 3;
      }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(path) == before) << "the file changed";
  }
}

// Statuses and notes are read only from the user's own file: another user
// could have put one beside the user's database, in a folder open to all, to
// show findings resolved. Root reads another user's database with that
// user's notes. Each case is read by root, or by a child dropped to another
// user.
TEST(UserStateStoreTest, OnlyTheUsersOwnNotesAreRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  const uid_t other = testing_support::unprivilegedUserID;
  struct Case {
    const char* name;
    uid_t reader;
    uid_t notesOwner;
    uid_t databaseOwner;
    bool read;
  };
  // A read of true expects the status to be returned (0); false expects the refusal with the
  // not-own-file error (2).
  const Case cases[] = {
      {"the user's own notes", other, other, other, true},
      {"root's own notes", 0, 0, 0, true},
      {"another user's notes beside the user's database", other, 0, other, false},
      {"another user's notes beside root's database", 0, other, 0, false},
      {"root reading another user's database with that user's notes", 0, other, other, true},
      {"a user reading another user's database with that user's notes", other, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A folder anyone may write, with the sticky bit, so any user could drop a file beside the
    // database.
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string database = (dir / "quillmere.sqlite").string();
    const std::string notes = (dir / "user.sqlite").string();
    // The database only has to exist; the cases vary who owns it.
    writeFile(database, "");
    UserStateStore::openOrCreate(notes)->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 1, 2), 3,
                                                   "dana", "cli");
    for (const auto& [file, owner] : {std::pair{database, c.databaseOwner}, std::pair{notes, c.notesOwner}}) {
      // Both files are readable by everyone, so only ownership decides whether the notes are read.
      ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
      ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
    }
    // Root reads another user's files in that user's own folder (in a
    // folder open to all, another user's file is not read as anyone's).
    if (c.reader == 0 && c.databaseOwner != 0) {
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      ASSERT_EQ(::chown(dir.path().c_str(), c.databaseOwner, c.databaseOwner), 0);
    }
    // The refusal expected when the notes are not read; it names the uid of the notes' owner.
    const StoreError refusal = StoreError::fileSystem(
        notes, EPERM,
        "belongs to another user (uid " + std::to_string(c.notesOwner) +
            "); Quillmere reads statuses and notes only from a file of the user it runs as");
    const auto readNotes = [&] {
      try {
        const auto store = UserStateStore::openExisting(notes, database);
        return store && store->userRecord("sleep-0000000001", std::nullopt, 5).latest ? 0 : 1;
      } catch (const StoreError& error) {
        // 2 means exactly the expected refusal, also classed by isNotOwnFile; any other error
        // gives 3.
        return error == refusal && DatabasePathCheck::isNotOwnFile(error) ? 2 : 3;
      }
    };
    // Cases read by root run in this process; the others run in a child dropped to the
    // unprivileged user.
    EXPECT_EQ(c.reader == 0 ? readNotes() : runUnprivileged(readNotes), c.read ? 0 : 2);
  }
}

// Another user's link at the path is not followed to look at what it leads
// to (the user's own notes here): it is refused, naming the link's owner.
// Root reading another user's database follows that user's link.
TEST(UserStateStoreTest, AnotherUsersLinkIsNotFollowed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  const uid_t other = testing_support::unprivilegedUserID;
  TempDir dir;
  const std::string database = (dir / "quillmere.sqlite").string();
  const std::string own = (dir / "own.sqlite").string();
  const std::string notes = (dir / "user.sqlite").string();
  writeFile(database, "");
  UserStateStore::openOrCreate(own)->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 1, 2), 3,
                                               "dana", "cli");
  ASSERT_EQ(::symlink(own.c_str(), notes.c_str()), 0);
  // lchown changes the owner of the link itself, not of its target, so only the link belongs to
  // the other user.
  ASSERT_EQ(::lchown(notes.c_str(), other, other), 0);
  const StoreError error = [&] {
    try {
      UserStateStore::openExisting(notes, database);
    } catch (const StoreError& refused) {
      return refused;
    }
    // Reached only if nothing was thrown; closed() then fails the comparison below.
    return StoreError::closed();
  }();
  EXPECT_EQ(error, StoreError::fileSystem(notes, EPERM,
                                          "is a symbolic link of another user (uid 65534); Quillmere reads statuses "
                                          "and notes only from a file of the user it runs as"))
      << error.what();
  EXPECT_TRUE(DatabasePathCheck::isNotOwnFile(error));
  // Once the database belongs to the link's owner, root reads through that user's link.
  ASSERT_EQ(::chown(database.c_str(), other, other), 0);
  EXPECT_NE(UserStateStore::openExisting(notes, database), nullptr);
}

TEST(UserStateStoreTest, PathAndPlaceErrors) {
  // Both openers refuse an empty path before touching the file system.
  EXPECT_EQ(storeError([] { UserStateStore::openOrCreate(""); }),
            StoreError::invalidArgument("empty user-state database path"));
  EXPECT_EQ(storeError([] { UserStateStore::openExisting(""); }).description(),
            "invalid argument: empty user-state database path");

  TempDir dir;
  // Others may pass through the temporary folder, so the unprivileged child can reach locked.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  // locked can be listed and entered but not written by the unprivileged user.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  // In the child, creating a subfolder of locked must fail naming locked/sub. Creating a file
  // directly in locked must fail naming the file. Both must fail with EACCES and the plain
  // strerror text; 10 to 13 say which expectation failed.
  const int status = runUnprivileged([&] {
    try {
      UserStateStore::openOrCreate((locked / "sub" / "user.sqlite").string());
      return 10;
    } catch (const StoreError& error) {
      const auto* failure = error.as<StoreError::FileSystem>();
      if (failure == nullptr || failure->path != (locked / "sub").string() || failure->errorNumber != EACCES ||
          failure->message != std::strerror(EACCES)) {
        return 11;
      }
    }
    try {
      UserStateStore::openOrCreate((locked / "user.sqlite").string());
      return 12;
    } catch (const StoreError& error) {
      const auto* failure = error.as<StoreError::FileSystem>();
      if (failure == nullptr || failure->path != (locked / "user.sqlite").string() || failure->errorNumber != EACCES ||
          failure->message != std::strerror(EACCES)) {
        return 13;
      }
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Two status writes for one id keep a single finding row. Rule, subject and period stay as first
// written, while the title and updated_at take the latest write.
TEST(UserStateStoreTest, StatusWritesKeepOneFindingRow) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  FindingReference first = reference("sleep-0000000001", 1000, 5000);
  // The author is trimmed of the leading space and the trailing line feed. The last field, 5000,
  // is the period end of the reference passed in.
  const FindingStatusChange written = store->setStatus(FindingStatus::resolved, first, 6000, " Dana Lee\n", "app");
  EXPECT_EQ(written, (FindingStatusChange{FindingStatus::resolved, 6000, "Dana Lee", "app", 5000}));

  FindingReference second = first;
  second.title = "Kept the Mac awake for hours";
  second.periodStart = 2000;
  second.periodEnd = 4000;
  second.subject = FindingSubject::system();
  second.rule = "awake-unattended";
  store->setStatus(FindingStatus::open, second, 7000, "lee", "quillmere");

  Connection& connection = *store->connection();
  EXPECT_EQ(rows(*store, "finding"), 1);
  EXPECT_EQ(queryText(connection,
                      "SELECT rule || '|' || title || '|' || subject_kind || '|' || subject_name || '|' || "
                      "subject_bundle_id || '|' || period_start || '|' || period_end || '|' || first_recorded_at || "
                      "'|' || updated_at FROM finding"),
            "sleep-prevented|Kept the Mac awake for hours|app|Mail|com.apple.mail|1000|5000|6000|7000");

  const FindingUserRecord record = store->userRecord(first.id, std::nullopt, 10);
  ASSERT_EQ(record.history.size(), 2u);
  EXPECT_EQ(record.history[0], written);
  // Each change keeps the period end it was written with, 4000 here, although the finding row kept
  // 5000.
  EXPECT_EQ(record.history[1], (FindingStatusChange{FindingStatus::open, 7000, "lee", "quillmere", 4000}));
  EXPECT_EQ(record.latest, record.history[1]);
  // The stored reference is the first one with only its title replaced.
  FindingReference stored = first;
  stored.title = second.title;
  EXPECT_EQ(record.reference, stored);
  EXPECT_EQ(record.noteCount, 0);
  EXPECT_FALSE(record.lastNoteAt.has_value());
}

TEST(UserStateStoreTest, StatusWithNoteIsOneWriteAndRefusalsWriteNothing) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  const FindingReference finding = reference("sleep-0000000001", 1000, 5000);
  // A note given with the status is stored by the same call. Its text is trimmed and CRLF becomes
  // LF, giving known\nissue.
  store->setStatus(FindingStatus::ignored, finding, 6000, "agent", "quillmere", std::string("  known\r\nissue  "));
  const FindingUserRecord record = store->userRecord(finding.id, std::nullopt, 10);
  ASSERT_EQ(record.notes.size(), 1u);
  EXPECT_EQ(record.notes[0].at, 6000);
  EXPECT_EQ(record.notes[0].author, "agent");
  EXPECT_EQ(record.notes[0].source, "quillmere");
  EXPECT_EQ(record.notes[0].text, "known\nissue");
  EXPECT_EQ(record.lastNoteAt, 6000);

  // Refused writes go to a second id, so any row they wrongly left would show in the counts at the
  // end.
  const FindingReference other = reference("sleep-0000000002", 1000, 5000);
  struct Case {
    const char* name;
    std::string author;
    std::optional<std::string> note;
    std::string description;
  };
  // The 8001-character note is one over the limit, and U+2028 counts as a line break. The last
  // case reports the empty author although the note is empty too, so the author is checked first.
  const Case cases[] = {
      {"empty note", "agent", std::string(" \r\n "), "invalid argument: the note is empty"},
      {"note too long", "agent", std::string(8001, 'x'),
       "invalid argument: the note has 8001 characters; the limit is 8000"},
      {"author with a line separator", "Dana\u2028Lee", std::nullopt,
       "invalid argument: the author contains control characters or line breaks"},
      {"author with a line feed", "Dana\nLee", std::nullopt,
       "invalid argument: the author contains control characters or line breaks"},
      {"author checked before the note", "", std::string(""), "invalid argument: the author is empty"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const StoreError error =
        storeError([&] { store->setStatus(FindingStatus::resolved, other, 7000, testCase.author, "app", testCase.note); });
    EXPECT_TRUE(error.is<StoreError::InvalidArgument>());
    EXPECT_EQ(error.description(), testCase.description);
    // addNote must refuse the same inputs. Without a note it gets valid text, so only the author
    // can fail.
    EXPECT_EQ(storeError([&] { store->addNote(other, testCase.note.value_or("text"), 7000, testCase.author, "app"); })
                  .is<StoreError::InvalidArgument>(),
              true);
  }
  // Only the rows from the first, accepted write remain.
  EXPECT_EQ(rows(*store, "finding"), 1);
  EXPECT_EQ(rows(*store, "status_change"), 1);
  EXPECT_EQ(rows(*store, "note"), 1);
}

TEST(UserStateStoreTest, FailedWriteRollsBackChangeAndNoteTogether) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  // A temporary trigger aborts every note insert, so the note part of a status write fails.
  store->connection()->execute(
      "CREATE TEMP TRIGGER refuse_notes BEFORE INSERT ON note BEGIN SELECT RAISE(ABORT, 'notes refused'); END");
  const FindingReference finding = reference("sleep-0000000001", 1000, 5000);
  const StoreError error =
      storeError([&] { store->setStatus(FindingStatus::resolved, finding, 6000, "dana", "app", std::string("why")); });
  ASSERT_TRUE(error.is<StoreError::Sqlite>());
  EXPECT_EQ(error.sqliteCode() & 0xFF, SQLITE_CONSTRAINT);
  EXPECT_NE(error.description().find("notes refused"), std::string::npos);
  // Neither the finding row nor the status change survived the failed note, so all three writes
  // are undone together.
  EXPECT_EQ(rows(*store, "finding"), 0);
  EXPECT_EQ(rows(*store, "status_change"), 0);
  // addNote fails on the same trigger and leaves no finding row either.
  EXPECT_TRUE(storeError([&] { store->addNote(finding, "why", 6000, "dana", "app"); }).is<StoreError::Sqlite>());
  EXPECT_EQ(rows(*store, "finding"), 0);

  // The transaction is over: the next write goes through.
  store->connection()->execute("DROP TRIGGER temp.refuse_notes");
  store->setStatus(FindingStatus::resolved, finding, 6000, "dana", "app", std::string("why"));
  EXPECT_EQ(rows(*store, "status_change"), 1);
  EXPECT_EQ(rows(*store, "note"), 1);
}

TEST(UserStateStoreTest, NotesKeepTheNewestUpToTheLimit) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  const FindingReference finding = reference("sleep-0000000001", 1000, 5000);
  std::vector<FindingNote> written;
  // The notes are written at 6001, 6002 and 6003.
  for (int index = 1; index <= 3; ++index) {
    written.push_back(store->addNote(finding, "note " + std::to_string(index), 6000 + index, "dana", "quillmere"));
  }
  EXPECT_EQ(written[0], (FindingNote{written[0].id, 6001, "dana", "quillmere", "note 1"}));
  // Note ids grow in the order the notes were written.
  EXPECT_LT(written[0].id, written[1].id);
  EXPECT_LT(written[1].id, written[2].id);

  // With a limit of 2, the newest two come back, oldest first, while noteCount and lastNoteAt
  // still cover all three. Notes alone set no latest status but do store the reference.
  const FindingUserRecord two = store->userRecord(finding.id, std::nullopt, 2);
  EXPECT_EQ(two.notes, (std::vector<FindingNote>{written[1], written[2]}));
  EXPECT_EQ(two.noteCount, 3);
  EXPECT_EQ(two.lastNoteAt, 6003);
  EXPECT_FALSE(two.latest.has_value());
  ASSERT_TRUE(two.reference.has_value());
  EXPECT_EQ(two.reference->periodEnd, 5000);

  // A negative limit returns no notes rather than all of them.
  const FindingUserRecord none = store->userRecord(finding.id, std::nullopt, -1);
  EXPECT_TRUE(none.notes.empty());
  EXPECT_EQ(none.noteCount, 3);

  // An id without any row: the empty record.
  EXPECT_EQ(store->userRecord("sleep-0000000009", std::nullopt, 5), FindingUserRecord::empty());
}

TEST(UserStateStoreTest, SummariesListOnlyFindingsWithUserState) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  // An older finding of the same rule and subject, resolved.
  store->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 1000, 2000), 2500, "dana", "app");
  const FindingReference changed = reference("sleep-0000000002", 3000, 4000);
  store->setStatus(FindingStatus::ignored, changed, 4500, "lee", "app");
  const FindingReference noted = reference("drain-0000000003", 3000, 4000, FindingSubject::system(), "fast-drain");
  store->addNote(noted, "looked at it", 4600, "lee", "quillmere");
  store->addNote(noted, "and again", 4700, "lee", "quillmere");
  const FindingReference nothing = reference("disk-0000000004", 3000, 4000, appSubject("Backup", "b"), "heavy-disk-writes");

  // Only findings with a status or note of their own, or with an earlier resolution, appear.
  // nothing has its own rule and subject and no state, so it is left out.
  const std::map<std::string, FindingUserRecord> records = store->userRecords({changed, noted, nothing});
  ASSERT_EQ(records.size(), 2u);
  // Summaries carry latest and earlier but no reference, history or notes.
  const FindingUserRecord& summary = records.at(changed.id);
  EXPECT_EQ(summary.latest, (FindingStatusChange{FindingStatus::ignored, 4500, "lee", "app", 4000}));
  // sleep-0000000001 shares the default rule and Mail subject and started at 1000, before 3000, so
  // its resolution is reported as earlier.
  EXPECT_EQ(summary.earlier, (EarlierResolution{"sleep-0000000001", 2500, "dana"}));
  EXPECT_FALSE(summary.reference.has_value());
  EXPECT_TRUE(summary.history.empty());
  EXPECT_TRUE(summary.notes.empty());
  const FindingUserRecord& notes = records.at(noted.id);
  EXPECT_FALSE(notes.latest.has_value());
  EXPECT_EQ(notes.noteCount, 2);
  EXPECT_EQ(notes.lastNoteAt, 4700);

  // A finding without state of its own, but with an earlier resolution.
  const FindingReference recurring = reference("sleep-0000000005", 9000, 9500);
  const auto withEarlier = store->userRecords({recurring});
  ASSERT_EQ(withEarlier.size(), 1u);
  EXPECT_EQ(withEarlier.at(recurring.id).earlier, (EarlierResolution{"sleep-0000000001", 2500, "dana"}));
  // An empty list of references gives an empty map.
  EXPECT_TRUE(store->userRecords({}).empty());
}

TEST(UserStateStoreTest, EarlierResolutionsComeFromOlderFindingsOfTheSameRuleAndSubject) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  const FindingSubject system = FindingSubject::system();
  // References of the fast-drain rule on the system subject, each lasting 600 seconds from its
  // start.
  const auto drain = [&](const std::string& id, int64_t start) {
    return reference(id, start, start + 600, system, "fast-drain");
  };
  const FindingReference asked = drain("drain-0000000010", 5000);
  // The asked finding's own resolution does not count.
  store->setStatus(FindingStatus::resolved, asked, 5800, "self", "app");
  // Starting at or after the asked start: not earlier.
  store->setStatus(FindingStatus::resolved, drain("drain-0000000011", 5000), 5900, "same-start", "app");
  store->setStatus(FindingStatus::resolved, drain("drain-0000000012", 6000), 6900, "later", "app");
  // Another rule or another subject: not the same.
  store->setStatus(FindingStatus::resolved, reference("awake-0000000013", 1000, 1600, system, "awake-unattended"),
                   7000, "other rule", "app");
  store->setStatus(FindingStatus::resolved, reference("drain-0000000014", 1000, 1600, appSubject("Mail", "m"),
                                                      "fast-drain"),
                   7100, "other subject", "app");
  // Every resolution so far is excluded by one of the cases above, so there is no earlier one.
  EXPECT_EQ(store->userRecord(asked.id, asked, 0).earlier, std::nullopt);

  // An older one, resolved and later reopened, still counts; the newest resolution wins.
  const FindingReference older = drain("drain-0000000015", 1000);
  store->setStatus(FindingStatus::resolved, older, 2000, "first", "app");
  store->setStatus(FindingStatus::resolved, drain("drain-0000000016", 2000), 3000, "second", "app");
  store->setStatus(FindingStatus::open, drain("drain-0000000016", 2000), 3100, "reopened", "app");
  // Both 015 (resolved at 2000) and 016 (resolved at 3000, reopened at 3100) started before 5000.
  // The newest resolution time, 3000, wins, and the reopening does not remove it.
  EXPECT_EQ(store->userRecord(asked.id, asked, 0).earlier, (EarlierResolution{"drain-0000000016", 3000, "second"}));
  // Without a current reference, the stored one is used; with none at all, no lookup.
  EXPECT_EQ(store->userRecord(asked.id, std::nullopt, 0).earlier,
            (EarlierResolution{"drain-0000000016", 3000, "second"}));
  EXPECT_EQ(store->userRecord("drain-0000000099", std::nullopt, 0), FindingUserRecord::empty());
  // Asked with start 9000, 012 (start 6000) and 010 now count as earlier, and 012's resolution at
  // 6900 is the newest of them.
  EXPECT_EQ(store->userRecord("drain-0000000099", drain("drain-0000000099", 9000), 0).earlier,
            (EarlierResolution{"drain-0000000012", 6900, "later"}));
}

TEST(UserStateStoreTest, CapturesAreCountedAgainstTheLimit) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  // A limit of 0 refuses even the first capture.
  EXPECT_EQ(store->reserveCapture(100, 42, 10, std::nullopt, "a.trace", 0, 0), std::nullopt);
  const auto first = store->reserveCapture(100, 42, 10, std::string("sleep-0000000001"), "a.trace", 3, 50);
  const auto second = store->reserveCapture(200, 43, 20, std::nullopt, "b.trace", 3, 50);
  const auto third = store->reserveCapture(300, 44, 30, std::nullopt, "c.trace", 3, 50);
  ASSERT_TRUE(first && second && third);
  // Three captures since time 50 reach the limit of 3, so the fourth gets no id and adds no row.
  EXPECT_EQ(store->reserveCapture(400, 45, 40, std::nullopt, "d.trace", 3, 50), std::nullopt);
  EXPECT_EQ(rows(*store, "capture"), 3);
  // Captures before the window do not count.
  EXPECT_TRUE(store->reserveCapture(400, 45, 40, std::nullopt, "d.trace", 3, 100).has_value());

  // Both count from the given time on; 150 leaves out the capture at 100.
  EXPECT_EQ(store->captureCount(100), 3);
  EXPECT_EQ(store->captureTimes(150), (std::vector<int64_t>{200, 300, 400}));

  store->setCaptureBytes(*second, 4096);
  // An unknown id changes no row and does not throw.
  store->setCaptureBytes(9999, 1);
  Connection& connection = *store->connection();
  EXPECT_EQ(queryText(connection, "SELECT group_concat(bytes, ',') FROM (SELECT bytes FROM capture ORDER BY id)"),
            "0,4096,0,0");
  EXPECT_EQ(queryText(connection, "SELECT ifnull(finding_id, 'NULL') || '|' || pid || '|' || seconds || '|' || file "
                                  "FROM capture ORDER BY id LIMIT 1"),
            "sleep-0000000001|42|10|a.trace");
}

TEST(UserStateStoreTest, ReleasedConnectionIsClosed) {
  TempDir dir;
  const auto store = UserStateStore::openOrCreate((dir / "user.sqlite").string());
  const std::shared_ptr<Connection> connection = store->connection();
  // Closing the shared connection makes later reads and writes fail with closed() instead of an
  // SQLite error.
  store->connection()->close();
  EXPECT_EQ(storeError([&] { store->userRecords({reference("x", 1, 2)}); }), StoreError::closed());
  EXPECT_EQ(storeError([&] { store->addNote(reference("x", 1, 2), "n", 1, "a", "b"); }), StoreError::closed());

  auto other = UserStateStore::openExisting((dir / "user.sqlite").string());
  const std::shared_ptr<Connection> kept = other->connection();
  // Dropping the store closes its connection even while another shared_ptr still holds it.
  other.reset();
  EXPECT_FALSE(kept->isOpen());
}

// Runs `body` with 0 to `count` - 1 in that many processes, all let go at
// once; each process's failures are written to standard error with its
// number. Every process ends without a failure.
void runAtOnce(int count, const std::function<void(int)>& body) {
  // The children block reading this pipe. Once the parent closes both of its ends, every child's
  // read returns end of file together.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < count; ++process) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must close its own write end, or its read would never see end of file.
      close(gate[1]);
      char ignored = 0;
      // Returns at end of file, when the parent lets every process go.
      (void)read(gate[0], &ignored, 1);
      int status = 0;
      try {
        body(process);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "process %d: %s\n", process, error.what());
        status = 1;
      }
      // _exit ends the child without running atexit handlers or flushing stdio buffers inherited
      // from the parent.
      _exit(status);
    }
    children.push_back(child);
  }
  // Closing both ends after all forks releases every child at once.
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

// Two processes write statuses, notes and captures to one database at the
// same time, both starting on a missing file.
TEST(UserStateStoreTest, ConcurrentWritersLoseNothing) {
  TempDir dir;
  const std::string path = (dir / "state" / "user.sqlite").string();
  constexpr int writers = 2;
  constexpr int rounds = 40;
  constexpr int captureLimit = 7;
  runAtOnce(writers, [&](int writer) {
    const auto store = UserStateStore::openOrCreate(path);
    for (int round = 0; round < rounds; ++round) {
      // Both writers share the finding ids, so their upserts meet.
      const FindingReference finding = reference("sleep-000000000" + std::to_string(round % 5), 1000, 2000 + round);
      const std::optional<std::string> note =
          round % 2 == 0 ? std::optional<std::string>("note " + std::to_string(round)) : std::nullopt;
      // The status cycles through the first three entries of FindingStatuses::all.
      store->setStatus(FindingStatuses::all[static_cast<size_t>(round % 3)], finding, 3000 + round,
                       "writer " + std::to_string(writer), "test", note);
      store->addNote(finding, "more", 3000 + round, "writer " + std::to_string(writer), "test");
      store->reserveCapture(3000 + round, 100 + writer, 5, finding.id, "capture", captureLimit, 0);
    }
  });

  const auto store = UserStateStore::openExisting(path);
  ASSERT_NE(store, nullptr);
  // There are 5 finding rows and one status change per round and writer. Notes are one per round,
  // plus one more on the 20 even rounds, for each writer: 80 + 40. Captures stop at the limit of 7
  // because the window starts at 0.
  EXPECT_EQ(rows(*store, "finding"), 5);
  EXPECT_EQ(rows(*store, "status_change"), writers * rounds);
  EXPECT_EQ(rows(*store, "note"), writers * rounds + writers * rounds / 2);
  EXPECT_EQ(rows(*store, "capture"), captureLimit);
  EXPECT_EQ(queryInt(*store->connection(), "SELECT count(DISTINCT author) FROM status_change"), writers);
  // The largest period end comes from the last round, 2000 + 39, so the upserts kept the newest
  // period end.
  EXPECT_EQ(queryInt(*store->connection(), "SELECT max(period_end) FROM finding"), 2000 + rounds - 1);
}

// Writers that open the file for each note, as the tool and the app do, and
// a reader that opens it for each read: the last to close removes the log
// and its index while the others look at them or open. No open fails and
// every note is kept.
TEST(UserStateStoreTest, OpeningWhileOthersOpenAndCloseNeverFails) {
  TempDir dir;
  const std::string path = (dir / "user.sqlite").string();
  // The file exists before the processes start, so the reader's openExisting always finds it.
  UserStateStore::openOrCreate(path)->addNote(reference("sleep-0000000001", 1000, 2000), "first", 3000, "me", "test");
  constexpr int writers = 3;
  constexpr int rounds = 60;
  runAtOnce(writers + 1, [&](int process) {
    for (int round = 0; round < rounds; ++round) {
      // The last process only reads; the others each add one note per round through a newly opened
      // store.
      if (process == writers) {
        UserStateStore::openExisting(path)->userRecord("sleep-0000000001", std::nullopt, 1);
      } else {
        UserStateStore::openOrCreate(path)->addNote(reference("sleep-0000000001", 1000, 2000),
                                                    "note " + std::to_string(round), 3000 + round,
                                                    "writer " + std::to_string(process), "test");
      }
    }
  });
  const auto store = UserStateStore::openExisting(path);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(rows(*store, "note"), 1 + writers * rounds);
  // Every author and text pair is distinct, so no note was written twice in place of another.
  EXPECT_EQ(queryInt(*store->connection(), "SELECT count(DISTINCT author || text) FROM note"), 1 + writers * rounds);
}

// Another user's "-wal" and "-shm" made in a folder open to all at the
// moment SQLite first opens the notes: reading and writing are refused
// naming the log, the notes stay as they were and the other user's files
// get nothing.
TEST(UserStateStoreTest, AnotherUsersCompanionsMadeAtTheOpenAreRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> use;
    std::string rule;
  };
  // Each case carries the rule text its refusal must quote.
  const Case cases[] = {
      {"reading", [](const std::string& path) { UserStateStore::openExisting(path)->userRecord("sleep-0000000001", std::nullopt, 5); },
       "Quillmere reads the files SQLite keeps beside a database only where they are the user's own or the database "
       "owner's"},
      {"writing",
       [](const std::string& path) {
         UserStateStore::openOrCreate(path)->setStatus(FindingStatus::resolved, reference("sleep-0000000001", 1, 2),
                                                       4, "dana", "cli");
       },
       "Quillmere writes only the files of the user it runs as"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A folder anyone may write, with the sticky bit, where another user can create the companion
    // files.
    fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string notes = (dir / "user.sqlite").string();
    UserStateStore::openOrCreate(notes)->setStatus(FindingStatus::open, reference("sleep-0000000001", 1, 2), 3,
                                                   "dana", "cli");
    // With no log left, SQLite must create the companion files at the next open, which is when the
    // race places them.
    ASSERT_FALSE(fs::exists(notes + "-wal"));
    const std::string before = readFile(notes);
    {
      const testing_support::CompanionRace race(notes);
      // The refusal names the -wal file and the uid of the user who owns it.
      EXPECT_EQ(storeError([&] { c.use(notes); }),
                StoreError::fileSystem(notes + "-wal", EPERM,
                                       "belongs to another user (uid 65533); " + std::string(c.rule)));
      // The test also requires the race to have taken place, as race.happened() reports.
      EXPECT_TRUE(race.happened());
    }
    EXPECT_TRUE(readFile(notes) == before);
    // The other user's log and index stay empty: nothing was written into them.
    EXPECT_EQ(fs::file_size(notes + "-wal"), 0u);
    EXPECT_EQ(fs::file_size(notes + "-shm"), 0u);
  }
}

}  // namespace user_state_store_test
