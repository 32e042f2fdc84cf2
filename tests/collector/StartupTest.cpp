// The program's start-up: answers that touch nothing, bad arguments, the
// pause marker, files it refuses, and a lock held by another collector.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <tuple>
#include <vector>

#include "core/reader/DisplayText.h"
#include "core/storage/Connection.h"
#include "core/storage/StoreWriter.h"
#include "tests/collector/CollectorProcess.h"
#include "tests/collector/MaintenanceFixtures.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LongPath.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <sqlite3.h>

extern char** environ;

namespace startup_test {

namespace fs = std::filesystem;
using namespace collector_tests;
using testing_support::TempDir;

const std::string agentSuffix = "; exiting 0 (--agent): starting again would fail the same way";

// This process's environment, "NAME=value" each.
std::vector<std::string> processEnvironment() {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    result.emplace_back(*entry);
  }
  return result;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "collector.out" && name != "collector.log") {
      names.push_back(name);
    }
  }
  return names;
}

TEST(CollectorStartup, VersionAndHelpPrintOnlyAndCreateNothing) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  const Finished version = runToEnd(dir.path(), {"--db", db, "--interval", "5", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "quillmered 0.1.6\n");
  EXPECT_EQ(version.log, "");

  const Finished help = runToEnd(dir.path(), {"--version", "--help", "--db", db});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, testing_support::readFile(testing_support::fixturePath("collector-support/usage.txt")));
  EXPECT_EQ(help.log, "");
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(CollectorStartup, BadArgumentsLogTwoLines) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {{"--interval", "0"}, 64, "--interval must be a whole number from 1 to 3600, got '0'",
       "run 'quillmered --help' for usage\n"},
      {{"--agent", "--bogus"}, 0, "unknown argument: --bogus", "run 'quillmered --help' for usage" + agentSuffix + "\n"},
      // An inline value makes "--agent" itself the error, so it does not count.
      {{"--agent=1"}, 64, "--agent takes no value", "run 'quillmered --help' for usage\n"},
      // Raw bytes that are not UTF-8 reach the log as U+FFFD.
      {{"--bogus\xff\xc3"}, 64, "unknown argument: --bogus\xEF\xBF\xBD\xEF\xBF\xBD",
       "run 'quillmered --help' for usage\n"},
      // A line feed in an argument would forge a line of its own.
      {{"--bogus\n2024-01-01 00:00:00 +0000 quillmered: forged"}, 64,
       "unknown argument: --bogus\\n2024-01-01 00:00:00 +0000 quillmered: forged", "run 'quillmered --help' for usage\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const Finished finished = runToEnd(dir.path(), c.arguments);
    EXPECT_EQ(finished.status, c.status) << finished.log;
    EXPECT_EQ(occurrences(finished.log, "\n"), 2) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: " + c.first + "\n"), std::string::npos) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: " + c.second), std::string::npos) << finished.log;
    EXPECT_EQ(finished.output, "");
    EXPECT_TRUE(filesIn(dir.path()).empty());
  }
}

TEST(CollectorStartup, APauseMarkerEndsStartBeforeTheLock) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  testing_support::writeFile(dir / "q.sqlite.paused", "");
  const Finished finished = runToEnd(dir.path(), {"--db", db, "--no-reports"});
  EXPECT_EQ(finished.status, 0);
  EXPECT_NE(finished.log.find("recording is paused by " + db + ".paused; exiting\n"), std::string::npos)
      << finished.log;
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"q.sqlite.paused"});
}

// A database path longer than SQLite takes is named with its length, with
// the I/O status, before anything is made.
TEST(CollectorStartup, ADatabasePathLongerThanSQLiteTakesIsNamedWithItsLength) {
  for (const char* mode : {"--no-reports", "--maintain-once"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    fs::create_directory(dir / "data");
    const std::string db = testing_support::databasePathOfLength(dir / "data", 600).string();
    const Finished finished = runToEnd(dir.path(), {"--db", db, mode});
    EXPECT_EQ(finished.status, 74) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: cannot open the store at " + db + ": " + db +
                                ": its full path is 600 bytes long, more than the 504 bytes the database library "
                                "accepts (File name too long)\n"),
              std::string::npos)
        << finished.log;
    EXPECT_EQ(occurrences(finished.log, "\n"), 1) << finished.log;
    EXPECT_TRUE(fs::is_empty(fs::path(db).parent_path()));
  }
}

// The log's times follow TZ as the C library reads it, a POSIX rule too; a
// zone nothing understands is UTC, and one line says so.
TEST(CollectorStartup, TheLogsTimesFollowTz) {
  struct Case {
    std::string tz;
    std::string offset;
    bool understood;
  };
  const Case cases[] = {
      {"JST-9", "+0900", true},
      {"<+14>-14", "+1400", true},
      {":Asia/Kolkata", "+0530", true},
      {"Nowhere/Land", "+0000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    TempDir dir;
    const std::string db = (dir / "q.sqlite").string();
    testing_support::writeFile(dir / "q.sqlite.paused", "");
    const testing_support::ScopedVariable tz("TZ", c.tz);
    const Finished finished = runToEnd(dir.path(), {"--db", db, "--no-reports"});
    EXPECT_EQ(finished.status, 0);
    // Every line, the one about the zone too, shows the offset.
    const std::string oneLine = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} quillmered: [^\n]*\n)";
    EXPECT_TRUE(std::regex_match(finished.log, std::regex("(" + oneLine + ")+"))) << finished.log;
    EXPECT_EQ(occurrences(finished.log, " " + c.offset + " quillmered: "), occurrences(finished.log, "\n"))
        << finished.log;
    EXPECT_EQ(occurrences(finished.log, "TZ=\"" + c.tz + "\" is neither a zone of the time zone database nor a POSIX "
                                                          "time zone rule; local times are shown in UTC\n"),
              c.understood ? 0 : 1)
        << finished.log;
  }
}

// A database path holding a line feed that would forge a log line, and a
// terminal escape, is written on the lines that name it, escaped: every line
// of the log is one of the collector's.
TEST(CollectorStartup, APathInTheLogStaysOnItsLine) {
  TempDir dir;
  const fs::path folder = dir / "a\n2024-01-01 00:00:00 +0000 quillmered: forged\x1b[31m";
  fs::create_directories(folder);
  const std::string db = (folder / "q.sqlite").string();
  const std::string shown = DisplayText::escaped(db);
  ASSERT_NE(shown.find("a\\n2024-01-01 00:00:00 +0000 quillmered: forged\\x1b[31m/q.sqlite"), std::string::npos);
  CollectorProcess collector(dir.path(), {"--db", db, "--interval", "1", "--no-reports"});
  ASSERT_TRUE(collector.waitForLog(") recording to " + shown + " every 1 s")) << collector.log();
  collector.signal(SIGTERM);
  EXPECT_EQ(collector.wait(), 0) << collector.log();
  const std::string log = collector.log();
  const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} quillmered: [^\n\x1b]*\n)");
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_TRUE(std::regex_match(log.substr(start, end + 1 - start), line)) << log.substr(start, end + 1 - start);
    start = end + 1;
  }
}

// Recording into another user's folder open to all goes on, with one line
// saying that anyone can replace the database there; the user's own folder
// gets no such line.
TEST(CollectorStartup, AnotherUsersOpenFolderIsToldOnceAndRecordedInto) {
  TempDir dir;
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all);
  ASSERT_EQ(::chown(shared.c_str(), 65533, 65533), 0);
  for (const fs::path& folder : {shared, dir.path()}) {
    const std::string db = (folder / "q.sqlite").string();
    TempDir logFolder;
    CollectorProcess collector(logFolder.path(), {"--db", db, "--interval", "1", "--no-reports"});
    ASSERT_TRUE(collector.waitForLog(") recording to " + db + " every 1 s")) << collector.log();
    collector.signal(SIGTERM);
    EXPECT_EQ(collector.wait(), 0) << collector.log();
    const std::string told = "the database's folder " + folder.string() + " belongs to another user (uid 65533), and "
                             "anyone can replace the database there\n";
    const std::string log = collector.log();
    const size_t at = log.find(told);
    if (folder == shared) {
      ASSERT_NE(at, std::string::npos) << log;
      EXPECT_EQ(log.find(told, at + 1), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("the database's folder"), std::string::npos) << log;
    }
  }
}

void makeForeignDatabase(const fs::path& path, const std::string& sql) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection->execute(sql);
  connection->close();
}

// Another program's file is refused, also where a pause marker lies beside
// it: a marker pauses the recording to a Quillmere database, so beside such
// a file it pauses nothing. A newer Quillmere's database is refused too, yet
// where its marker is there the collector stays paused.
TEST(CollectorStartup, FilesThatAreNotOursAreRefusedAndLeftAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
    // A database of Quillmere's own, which a marker pauses.
    bool ours = false;
  };
  const Case cases[] = {
      {"text", [](const fs::path& p) { testing_support::writeFile(p, std::string(5000, 'x') + "\nnotes\n"); },
       "is not a Quillmere database"},
      {"another program's database",
       [](const fs::path& p) { makeForeignDatabase(p, "CREATE TABLE recipes (name TEXT); PRAGMA application_id = 7"); },
       "is not a Quillmere database"},
      {"a newer schema",
       [](const fs::path& p) {
         makeForeignDatabase(p, "CREATE TABLE t (x); PRAGMA application_id = 1364017988; PRAGMA user_version = 99");
       },
       "99", true},
  };
  for (const Case& c : cases) {
    for (const bool marked : {false, true}) {
      for (const bool agent : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (marked ? ", marked" : "") + (agent ? ", --agent" : ""));
        TempDir dir;
        const fs::path db = dir / "q.sqlite";
        c.make(db);
        const std::string marker = db.string() + ".paused";
        if (marked) {
          testing_support::writeFile(marker, "");
        }
        const std::string before = testing_support::readFile(db);
        std::vector<std::string> arguments{"--db", db.string(), "--no-reports"};
        if (agent) {
          arguments.push_back("--agent");
        }
        const Finished finished = runToEnd(dir.path(), arguments);
        if (marked && c.ours) {
          EXPECT_EQ(finished.status, 0) << finished.log;
          EXPECT_NE(finished.log.find("recording is paused by " + marker + "; exiting\n"), std::string::npos)
              << finished.log;
        } else {
          EXPECT_EQ(finished.status, agent ? 0 : 65) << finished.log;
          EXPECT_NE(finished.log.find("cannot open the store at " + db.string() + ": "), std::string::npos)
              << finished.log;
          EXPECT_NE(finished.log.find(c.error), std::string::npos) << finished.log;
          EXPECT_EQ(finished.log.find(agentSuffix) != std::string::npos, agent) << finished.log;
          EXPECT_EQ(finished.log.find("paused"), std::string::npos) << finished.log;
        }
        EXPECT_EQ(testing_support::readFile(db), before);
        EXPECT_EQ(fs::exists(marker), marked);
        EXPECT_FALSE(fs::exists(db.string() + "-wal"));
        EXPECT_FALSE(fs::exists(db.string() + ".lock")) << "a refused file got a lock file";
      }
    }
  }
}

// A folder, a named pipe or a device at the database path, a link or a
// named pipe in place of its journal or its lock file, and a file another
// user made first (the database, a companion, the lock, the log), is named as
// what it is, before the lock or SQLite opens anything there (SQLite would
// wait for ever to open the pipe, and write into the other user's file): one
// line, the I/O status, nothing made, removed or written.
TEST(CollectorStartup, WhatIsNoDatabaseFileIsNamedBeforeAnythingOpensIt) {
  const int64_t newest = 1711584000;
  const auto database = [&](const fs::path& db) { writeSamples(db, newest - day, newest, 300); };
  const auto pipe = [&](const fs::path& db, const char* suffix) {
    database(db);
    ASSERT_EQ(::mkfifo((db.string() + suffix).c_str(), 0600), 0);
  };
  const auto linked = [&](const fs::path& db, const char* suffix) {
    database(db);
    fs::create_symlink(db.parent_path() / "elsewhere", db.string() + suffix);
  };
  // A file another user made first, open for all to write, as in a shared
  // sticky folder: an empty companion, a lock or a log, or the database.
  const auto foreign = [&](const fs::path& db, const char* suffix, bool withDatabase) {
    if (withDatabase) {
      database(db);
    }
    const std::string file = db.string() + suffix;
    if (!fs::exists(file)) {
      testing_support::writeFile(file, "");
    }
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chown(file.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  };
  // A link another user made, in a folder of theirs that is not sticky
  // (where the kernel's protected_symlinks, when on, does not apply), to an
  // empty file of the user's that anyone may read.
  const auto foreignLink = [&](const fs::path& db, const char* suffix, bool withDatabase) {
    if (withDatabase) {
      database(db);
    }
    const fs::path target = db.parent_path() / "mine";
    testing_support::writeFile(target, "");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    fs::create_symlink(target, db.string() + suffix);
    const uid_t other = testing_support::unprivilegedUserID;
    ASSERT_EQ(::lchown((db.string() + suffix).c_str(), other, other), 0);
    ASSERT_EQ(::chown(db.parent_path().c_str(), other, other), 0);
  };
  const std::string notOwnLink = ": is a symbolic link of another user (uid " +
                                 std::to_string(testing_support::unprivilegedUserID) +
                                 "); Quillmere writes only the files of the user it runs as (Operation not permitted)";
  const std::string notRegular = ": is not a regular file (a named pipe); ";
  const std::string link = ": is a symbolic link; ";
  const std::string notOwn = ": belongs to another user (uid " + std::to_string(testing_support::unprivilegedUserID) +
                             "); Quillmere writes only the files of the user it runs as (Operation not permitted)";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // The line after "quillmered: ", with @ for the database's path.
    std::string line;
    // Whether the case needs root, which may give a file to another user.
    bool asRoot = false;
    // The log's path after the database's, when the case gives one.
    const char* log = nullptr;
  };
  const Case cases[] = {
      {"another user's database", [&](const fs::path& p) { foreign(p, "", true); },
       "cannot open the store at @: @" + notOwn, true},
      {"another user's -wal", [&](const fs::path& p) { foreign(p, "-wal", true); },
       "cannot open the store at @: @-wal" + notOwn, true},
      {"another user's -wal beside a database still to be made", [&](const fs::path& p) { foreign(p, "-wal", false); },
       "cannot open the store at @: @-wal" + notOwn, true},
      {"another user's -shm", [&](const fs::path& p) { foreign(p, "-shm", true); },
       "cannot open the store at @: @-shm" + notOwn, true},
      {"another user's -journal", [&](const fs::path& p) { foreign(p, "-journal", true); },
       "cannot open the store at @: @-journal" + notOwn, true},
      {"another user's .lock", [&](const fs::path& p) { foreign(p, ".lock", true); },
       "cannot take the collector lock: @.lock" + notOwn, true},
      {"another user's log", [&](const fs::path& p) { foreign(p, ".log", true); },
       "cannot open the log @.log: @.log" + notOwn + "; give the path of a file of your own with --log", true, ".log"},
      {"another user's link at the database path", [&](const fs::path& p) { foreignLink(p, "", false); },
       "cannot open the store at @: @" + notOwnLink, true},
      {"another user's link at -wal", [&](const fs::path& p) { foreignLink(p, "-wal", true); },
       "cannot open the store at @: @-wal" + notOwnLink, true},
      {"another user's link at .lock", [&](const fs::path& p) { foreignLink(p, ".lock", true); },
       "cannot take the collector lock: @.lock" + notOwnLink, true},
      {"another user's link as the log", [&](const fs::path& p) { foreignLink(p, ".log", true); },
       "cannot open the log @.log: @.log" + notOwnLink + "; give the path of a file of your own with --log", true,
       ".log"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       "cannot open the store at @: @: is a folder, not a database file (Is a directory)"},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "cannot open the store at @: @: is a named pipe, not a database file (Invalid argument)"},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       "cannot open the store at @: @: is a device, not a database file (Invalid argument)"},
      {"named pipe at -journal", [&](const fs::path& p) { pipe(p, "-journal"); },
       "cannot open the store at @: @-journal" + notRegular +
           "SQLite keeps only regular files beside a database (Invalid argument)"},
      {"named pipe at the -journal of a database still to be made",
       [&](const fs::path& p) { ASSERT_EQ(::mkfifo((p.string() + "-journal").c_str(), 0600), 0); },
       "cannot open the store at @: @-journal" + notRegular +
           "SQLite keeps only regular files beside a database (Invalid argument)"},
      {"linked -journal", [&](const fs::path& p) { linked(p, "-journal"); },
       "cannot open the store at @: @-journal" + link +
           "SQLite does not follow links for the files it keeps beside a database (Too many levels of symbolic links)"},
      {"named pipe at .lock", [&](const fs::path& p) { pipe(p, ".lock"); },
       "cannot take the collector lock: @.lock" + notRegular + "it is not taken as the collector's lock (Invalid argument)"},
      {"linked .lock", [&](const fs::path& p) { linked(p, ".lock"); },
       "cannot take the collector lock: @.lock" + link + "the collector's lock is never taken through a link (Too many levels of symbolic links)"},
  };
  for (const Case& c : cases) {
    if (c.asRoot && ::geteuid() != 0) {
      continue;
    }
    for (const char* mode : {"--no-reports", "--maintain-once"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      TempDir dir;
      const fs::path data = dir / "data";
      fs::create_directory(data);
      const fs::path db = data / "q.sqlite";
      c.make(db);
      // What is in the folder: each entry's name, type and, for a regular
      // file, its content.
      const auto entries = [&] {
        std::vector<std::tuple<std::string, fs::file_type, std::string>> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
          const fs::file_type type = entry.symlink_status().type();
          found.emplace_back(entry.path().filename().string(), type,
                             type == fs::file_type::regular ? testing_support::readFile(entry.path()) : "");
        }
        std::sort(found.begin(), found.end());
        return found;
      };
      const auto before = entries();
      std::vector<std::string> arguments{"--db", db.string(), mode};
      if (c.log != nullptr) {
        arguments.insert(arguments.end(), {"--log", db.string() + c.log});
      }
      const Finished finished = runToEnd(dir.path(), arguments);
      EXPECT_EQ(finished.status, 74) << finished.log;
      std::string line = c.line;
      for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + db.string().size())) {
        line.replace(at, 1, db.string());
      }
      EXPECT_NE(finished.log.find(" quillmered: " + line + "\n"), std::string::npos) << finished.log;
      EXPECT_EQ(occurrences(finished.log, "\n"), 1) << finished.log;
      EXPECT_TRUE(entries() == before) << "a file was made, removed or written beside the database";
    }
  }
}

// What the collector may not write for its database is named as what it is,
// in one line with its own errno: a database file of its own it may not
// write (not a failure to take the collector lock), a folder it may not make
// (in a home folder it cannot write), and another user's database, lock or
// log it may not write either, as another user's.
TEST(CollectorStartup, WhatItMayNotWriteIsNamedOnceWithItsErrno) {
  const uid_t other = testing_support::unprivilegedUserID;
  // A database of the user the collector runs as; `mode` its permissions.
  const auto ownDatabase = [&](const fs::path& folder, fs::perms mode) {
    const fs::path db = folder / "q.sqlite";
    StoreWriter(db.string()).close();
    EXPECT_EQ(::chown(db.c_str(), other, other), 0);
    fs::permissions(db, mode);
    return db;
  };
  // A file of root's (the other user here) that others may only read.
  const auto rootsFile = [](const fs::path& file) {
    testing_support::writeFile(file, "");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const std::string notOwn = ": belongs to another user (uid 0); Quillmere writes only the files of the user it runs "
                             "as (Operation not permitted)";
  struct Case {
    const char* name;
    // Makes what is there in the folder; returns the database path.
    std::function<fs::path(const fs::path& folder)> prepare;
    std::function<std::string(const fs::path& db)> line;
    // The log's path after the database's, when the case gives one.
    const char* log = nullptr;
  };
  const Case cases[] = {
      {"a database file it may not write", [&](const fs::path& folder) { return ownDatabase(folder, readOnly); },
       [](const fs::path& db) {
         return "cannot open the store at " + db.string() + ": " + db.string() +
                ": cannot be written: Permission denied\n";
       }},
      {"a folder it may not make",
       [](const fs::path& folder) {
         fs::create_directory(folder / "home");
         fs::permissions(folder / "home", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
         return folder / "home/.local/share/Quillmere/quillmere.sqlite";
       },
       [](const fs::path& db) {
         // The first folder missing: home/.local.
         return "cannot take the collector lock: " + db.parent_path().parent_path().parent_path().string() +
                ": Permission denied\n";
       }},
      {"another user's database it may not write",
       [&](const fs::path& folder) {
         rootsFile(folder / "q.sqlite");
         return folder / "q.sqlite";
       },
       [&](const fs::path& db) { return "cannot open the store at " + db.string() + ": " + db.string() + notOwn + "\n"; }},
      {"another user's lock it may not write",
       [&](const fs::path& folder) {
         const fs::path db = ownDatabase(folder, fs::perms::owner_read | fs::perms::owner_write);
         rootsFile(db.string() + ".lock");
         return db;
       },
       [&](const fs::path& db) { return "cannot take the collector lock: " + db.string() + ".lock" + notOwn + "\n"; }},
      {"another user's log it may not write",
       [&](const fs::path& folder) {
         const fs::path db = ownDatabase(folder, fs::perms::owner_read | fs::perms::owner_write);
         rootsFile(db.string() + ".log");
         return db;
       },
       [&](const fs::path& db) {
         return "cannot open the log " + db.string() + ".log: " + db.string() + ".log" + notOwn +
                "; give the path of a file of your own with --log\n";
       },
       ".log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path db = c.prepare(dir.path());
    fs::permissions(dir.path(), fs::perms::all);
    const std::string program = testing_support::reachableCopy(collectorPath()).string();
    std::vector<std::string> arguments{"--db", db.string(), "--no-reports"};
    if (c.log != nullptr) {
      arguments.insert(arguments.end(), {"--log", db.string() + c.log});
    }
    const int status = testing_support::runUnprivileged([&] {
      CollectorProcess collector(dir.path(), arguments, "collector", program);
      return collector.wait().value_or(-1);
    });
    const std::string log = testing_support::readFile(dir / "collector.log");
    EXPECT_EQ(status, 74) << log;
    EXPECT_NE(log.find(" quillmered: " + c.line(db)), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "\n"), 1) << log;
    // The system's words for the error, once.
    EXPECT_EQ(occurrences(log, std::strerror(EACCES)) + occurrences(log, std::strerror(EPERM)), 1) << log;
  }
}

// A copy broken off before its end, or a page overwritten, is refused at
// start and by --maintain-once with the I/O status and how to set it
// aside, and is left exactly as it was.
TEST(CollectorStartup, ADamagedDatabaseIsLeftAsItIsWithHowToSetItAside) {
  const int64_t newest = 1711584000;
  const auto cutShort = [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1500); };
  const auto pageOverwritten = [](const fs::path& p) { damageOldestPage(p, "sample"); };
  const std::string cutShortError = "SQLite error 11: database disk image is malformed: the file ends inside a page";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> options;
    int status;
    std::string failure;
  };
  const Case cases[] = {
      {"cut short", cutShort, {}, 74, "cannot open the store at @: " + cutShortError},
      {"cut short, --agent", cutShort, {"--agent"}, 0, "cannot open the store at @: " + cutShortError},
      {"cut short, maintained", cutShort, {"--maintain-once"}, 74, "cannot open the store at @: " + cutShortError},
      {"a page overwritten", pageOverwritten, {}, 74,
       "cannot open the store at @: SQLite error 11: database disk image is malformed"},
      {"a page overwritten, maintained", pageOverwritten, {"--maintain-once"}, 74,
       "cannot open the store at @: SQLite error 11: database disk image is malformed"},
      {"a page overwritten, maintained with --agent", pageOverwritten, {"--maintain-once", "--agent"}, 0,
       "cannot open the store at @: SQLite error 11: database disk image is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path db = dir / "q.sqlite";
    writeSamples(db, newest - 17 * day, newest, 300);
    c.damage(db);
    const std::string before = testing_support::readFile(db);
    const auto companion = [&](const char* suffix) {
      const std::string path = db.string() + suffix;
      return fs::exists(path) ? std::optional(testing_support::readFile(path)) : std::nullopt;
    };
    const auto walBefore = companion("-wal");
    const auto shmBefore = companion("-shm");
    std::vector<std::string> arguments{"--db", db.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Finished finished = runToEnd(dir.path(), arguments);
    EXPECT_EQ(finished.status, c.status) << finished.log;
    std::string failure = c.failure;
    if (const auto at = failure.find('@'); at != std::string::npos) {
      failure.replace(at, 1, db.string());
    }
    EXPECT_NE(finished.log.find(" quillmered: " + failure), std::string::npos) << finished.log;
    EXPECT_NE(finished.log.find("; " + db.string() + " is damaged or not a database and is left as it is: set it "
                                "aside (move it, with its -wal and -shm files if any, to another name) and start "
                                "the collector again to begin a new database"),
              std::string::npos)
        << finished.log;
    EXPECT_EQ(finished.log.find(agentSuffix) != std::string::npos, c.status == 0) << finished.log;
    EXPECT_TRUE(testing_support::readFile(db) == before) << "the damaged file was changed";
    EXPECT_TRUE(companion("-wal") == walBefore) << "its log was changed";
    EXPECT_TRUE(companion("-shm") == shmBefore) << "its index was changed";
    EXPECT_FALSE(fs::exists(db.string() + ".lock")) << "a refused file got a lock file";
  }
}

// Runs `write` in a child that ends (the write calls _exit) without closing
// anything, as a collector killed while recording: its write-ahead log and
// index stay beside the file, holding what it wrote.
void killedWhileWriting(const std::function<void()>& write) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      write();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "the writer failed: %s\n", error.what());
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// SQL run in WAL mode with automatic checkpoints off, by a writer killed before it closed.
void killedAfterSQL(const fs::path& path, const std::string& sql) {
  killedWhileWriting([&] {
    auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    connection->execute("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; " + sql);
    ::_exit(0);  // before the connection closes
  });
}

// A file refused at start is left byte for byte with its write-ahead log
// and index, as a killed writer left them: no page written into it, the log
// neither merged nor deleted.
TEST(CollectorStartup, RefusedFilesKeepTheirLogAndIndexByteForByte) {
  const int64_t newest = 1711584000;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
    int status;
  };
  const Case cases[] = {
      {"cut short, with the log of a killed collector",
       [newest](const fs::path& p) {
         writeSamples(p, newest - 17 * day, newest - day, 300);
         killedWhileWriting([&] {
           StoreWriter writer(p.string());
           std::vector<IntervalRecord> batch;
           for (int64_t ts = newest - day + 60; ts <= newest; ts += 60) {
             batch.push_back(minuteRecord(ts));
           }
           writer.append(batch);
           ::_exit(0);  // before the writer closes
         });
         fs::resize_file(p, fs::file_size(p) / 2 + 1500);
       },
       "database disk image is malformed", 74},
      {"a newer schema with its log",
       [](const fs::path& p) {
         killedAfterSQL(p, "CREATE TABLE t (x); PRAGMA application_id = 1364017988; PRAGMA user_version = 99");
       },
       "99", 65},
      {"another program's database with its log",
       [](const fs::path& p) {
         killedAfterSQL(p, "CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('bread')");
       },
       "is not a Quillmere database", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path db = dir / "q.sqlite";
    c.make(db);
    ASSERT_GT(fs::file_size(db.string() + "-wal"), 32u);
    ASSERT_TRUE(fs::exists(db.string() + "-shm"));
    const std::string before = testing_support::readFile(db);
    const std::string walBefore = testing_support::readFile(db.string() + "-wal");
    const std::string shmBefore = testing_support::readFile(db.string() + "-shm");
    for (const char* mode : {"--no-reports", "--maintain-once"}) {
      SCOPED_TRACE(mode);
      const Finished finished = runToEnd(dir.path(), {"--db", db.string(), mode});
      EXPECT_EQ(finished.status, c.status) << finished.log;
      EXPECT_NE(finished.log.find("cannot open the store at " + db.string() + ": "), std::string::npos)
          << finished.log;
      EXPECT_NE(finished.log.find(c.error), std::string::npos) << finished.log;
      EXPECT_TRUE(testing_support::readFile(db) == before) << "the file changed";
      ASSERT_TRUE(fs::exists(db.string() + "-wal"));
      EXPECT_TRUE(testing_support::readFile(db.string() + "-wal") == walBefore) << "the log changed";
      ASSERT_TRUE(fs::exists(db.string() + "-shm"));
      EXPECT_TRUE(testing_support::readFile(db.string() + "-shm") == shmBefore) << "the index changed";
    }
  }
}

// A start on a full disk ends with the I/O status and one line naming the
// database in the system's words, whichever write found no room (SQLite's
// "database or disk is full", or its index's growth), and leaves no file it made
// (the database, its lock, the "-wal" and "-shm" SQLite made for it), with
// more or less room left; an empty database that was there before stays (and
// so do the files SQLite keeps beside it), without the lock file. The
// database lies on a small file system of its own (a tmpfs mounted in a
// mount namespace of the run, which takes root).
TEST(CollectorStartup, AStartOnAFullDiskLeavesNoFileItMade) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a file system takes root";
  }
  // $1 the folder, $2 the collector, $3 the room left in KiB, $4 "yes" for
  // an empty database made before; lists what is left after the start.
  const std::string script =
      "mount -t tmpfs -o size=512k quillmere-test \"$1\" || exit 99\n"
      "head -c $((512 * 1024 - $3 * 1024)) /dev/zero >\"$1/filler\" 2>/dev/null\n"
      "[ \"$4\" = yes ] && : >\"$1/q.sqlite\"\n"
      "timeout 120 \"$2\" --db \"$1/q.sqlite\" --no-reports\n"
      "echo \"status $?\"\n"
      "ls -A \"$1\"\n";
  struct Case {
    int roomKiB;
    bool databaseBefore;
  };
  const Case cases[] = {{0, false}, {16, false}, {64, false}, {16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.roomKiB) + " KiB left" + (c.databaseBefore ? ", a database there before" : ""));
    TempDir dir;
    const fs::path small = dir / "small";
    fs::create_directory(small);
    const testing_support::ChildProcess::Result result = testing_support::ChildProcess::run(
        {{"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", small.string(), collectorPath(),
          std::to_string(c.roomKiB), c.databaseBefore ? "yes" : "no"},
         processEnvironment(),
         {}},
        std::chrono::seconds(180));
    if (result.status == 99) {
      GTEST_SKIP() << "no file system can be mounted here: " << result.output;
    }
    const std::string database = (small / "q.sqlite").string();
    EXPECT_NE(result.output.find(" quillmered: cannot open the store at " + database + ": " + database +
                                 ": the disk is full (No space left on device)\nstatus 74\n"),
              std::string::npos)
        << result.output;
    if (c.databaseBefore) {
      EXPECT_NE(result.output.find("\nstatus 74\nfiller\nq.sqlite\n"), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("q.sqlite.lock"), std::string::npos) << result.output;
    } else {
      EXPECT_TRUE(result.output.ends_with("\nstatus 74\nfiller\n")) << result.output;
    }
  }
}

// A log path that is a named pipe is refused at once with the I/O status,
// on standard error, instead of waiting for a reader for ever.
TEST(CollectorStartup, ALogThatIsNoRegularFileIsRefused) {
  TempDir dir;
  const fs::path pipe = dir / "f";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path db = dir / "x.sqlite";
  CollectorProcess collector(dir.path(), {"--log", pipe.string(), "--db", db.string(), "--no-reports"});
  EXPECT_EQ(collector.wait(60s), 74);
  EXPECT_NE(collector.log().find(" quillmered: cannot open the log " + pipe.string() + ": " + pipe.string() +
                                 ": not a regular file (a named pipe) (Invalid argument); give the path of a regular file with --log\n"),
            std::string::npos)
      << collector.log();
  EXPECT_FALSE(fs::exists(db));
}

// The null device takes the log and discards it: the run goes on as with any
// log (here to the pause marker's exit), and nothing reaches standard error.
TEST(CollectorStartup, TheNullDeviceDiscardsTheLog) {
  TempDir dir;
  const fs::path db = dir / "x.sqlite";
  testing_support::writeFile(db.string() + ".paused", "");
  const Finished finished = runToEnd(dir.path(), {"--log", "/dev/null", "--db", db.string(), "--no-reports"});
  EXPECT_EQ(finished.status, 0) << finished.log;
  EXPECT_EQ(finished.log, "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// "--log /" is the way to keep the log on stderr: the run logs there as
// without --log, with no word of a log it could not open.
TEST(CollectorStartup, TheRootFolderAsTheLogKeepsItOnStderr) {
  using Arguments = std::vector<std::string>;
  for (const Arguments& log : {Arguments{"--log", "/"}, Arguments{"--log=/"}}) {
    TempDir dir;
    const fs::path db = dir / "x.sqlite";
    testing_support::writeFile(db.string() + ".paused", "");
    Arguments arguments = log;
    arguments.insert(arguments.end(), {"--db", db.string(), "--no-reports"});
    const Finished finished = runToEnd(dir.path(), arguments);
    EXPECT_EQ(finished.status, 0) << finished.log;
    EXPECT_NE(finished.log.find(" quillmered: "), std::string::npos) << finished.log;
    EXPECT_EQ(occurrences(finished.log, "\n"), 1) << finished.log;
    EXPECT_EQ(finished.log.find("cannot open the log"), std::string::npos) << finished.log;
  }
}

TEST(CollectorStartup, ASecondCollectorExits75OrWaitsForTheFirst) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess first(dir.path(), {"--db", db, "--interval", "1", "--flush-every", "1", "--no-reports"}, "first");
  ASSERT_TRUE(first.waitForLog("recording to " + db));

  // --agent does not change a busy lock.
  CollectorProcess second(dir.path(), {"--db", db, "--no-reports", "--agent"}, "second");
  EXPECT_EQ(second.wait(), 75);
  EXPECT_NE(second.log().find("another collector is already recording to " + db + "\n"), std::string::npos)
      << second.log();

  CollectorProcess waiting(dir.path(), {"--db", db, "--interval", "1", "--no-reports", "--wait-for-lock"}, "waiting");
  ASSERT_TRUE(waiting.waitForLog("another collector is recording to " + db + "; waiting for it to stop\n"));
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0) << first.log();
  ASSERT_TRUE(waiting.waitForLog("the other collector stopped; starting\n")) << waiting.log();
  ASSERT_TRUE(waiting.waitForLog(") recording to " + db)) << waiting.log();
  waiting.signal(SIGINT);
  EXPECT_EQ(waiting.wait(), 0) << waiting.log();
  EXPECT_NE(waiting.log().find("stopped on SIGINT after "), std::string::npos) << waiting.log();
}

TEST(CollectorStartup, APauseMarkerFoundAfterWaitingForTheLock) {
  TempDir dir;
  const std::string db = (dir / "q.sqlite").string();
  CollectorProcess first(dir.path(), {"--db", db, "--interval", "1", "--no-reports"}, "first");
  ASSERT_TRUE(first.waitForLog("recording to " + db));
  CollectorProcess waiting(dir.path(), {"--db", db, "--no-reports", "--wait-for-lock"}, "waiting");
  ASSERT_TRUE(waiting.waitForLog("waiting for it to stop\n"));
  // The marker stops the first collector at its next reading and the waiting one after the lock.
  testing_support::writeFile(dir / "q.sqlite.paused", "");
  EXPECT_EQ(first.wait(), 0) << first.log();
  EXPECT_EQ(waiting.wait(), 0) << waiting.log();
  EXPECT_NE(waiting.log().find("recording is paused by " + db + ".paused; exiting\n"), std::string::npos)
      << waiting.log();
  EXPECT_EQ(waiting.log().find("starting"), std::string::npos) << waiting.log();
}

}  // namespace startup_test
