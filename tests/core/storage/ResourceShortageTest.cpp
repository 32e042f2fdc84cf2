#include "core/storage/ResourceShortage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace resource_shortage_test {

// SQLite's words gain what ran out only for the failures whose errno it
// keeps (an I/O error, a file it could not open) and only for the errnos
// that tell of a shortage.
TEST(ResourceShortageTest, SQLiteMessagesNameWhatRanOut) {
  struct Case {
    int32_t code;
    int systemError;
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      // Growing the shared-memory index of a notes file on a full disk.
      {SQLITE_IOERR_SHMSIZE, ENOSPC, "disk I/O error", "disk I/O error: the disk is full"},
      {SQLITE_IOERR_WRITE, EDQUOT, "disk I/O error", "disk I/O error: the disk quota is used up"},
      {SQLITE_CANTOPEN, EMFILE, "unable to open database file",
       "unable to open database file: this process ran out of file descriptors (its limit of open files is 6; "
       "ulimit -n)"},
      {SQLITE_CANTOPEN, ENFILE, "unable to open database file",
       "unable to open database file: the system ran out of file descriptors"},
      {SQLITE_IOERR_SHMMAP, ENOMEM, "disk I/O error", "disk I/O error: out of memory"},
      {SQLITE_CANTOPEN, EACCES, "unable to open database file", "unable to open database file"},
      {SQLITE_IOERR_READ, EIO, "disk I/O error", "disk I/O error"},
      // SQLite keeps no errno of these: an old one says nothing of them.
      {SQLITE_IOERR_NOMEM, ENOSPC, "out of memory", "out of memory"},
      {SQLITE_FULL, ENOSPC, "database or disk is full", "database or disk is full"},
      {SQLITE_CONSTRAINT, EMFILE, "constraint failed", "constraint failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceShortage::sqliteMessage(c.code, c.systemError, c.message, 6), c.shown) << c.code;
  }
  EXPECT_EQ(ResourceShortage::ofErrno(EMFILE, std::nullopt), "this process ran out of file descriptors");
}

// A write that found no room names the database it writes, with what ran
// out in the system's words, as a file's failure; without a database to
// name (a connection that only reads) and for any other failure, SQLite's
// code and words stay.
TEST(ResourceShortageTest, AWriteThatFoundNoRoomNamesTheFile) {
  struct Case {
    int32_t code;
    int systemError;
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {SQLITE_FULL, 0, "/d/q.sqlite", "/d/q.sqlite: the disk is full (No space left on device)"},
      {SQLITE_IOERR_SHMSIZE, ENOSPC, "/d/q.sqlite", "/d/q.sqlite: the disk is full (No space left on device)"},
      {SQLITE_IOERR_WRITE, EDQUOT, "/d/q.sqlite", "/d/q.sqlite: the disk quota is used up (Disk quota exceeded)"},
      {SQLITE_CANTOPEN, ENOSPC, "/d/q.sqlite", "/d/q.sqlite: the disk is full (No space left on device)"},
      {SQLITE_FULL, 0, "", "SQLite error 13: database or disk is full"},
      {SQLITE_IOERR_SHMSIZE, ENOSPC, "", "SQLite error 4874: disk I/O error: the disk is full"},
      {SQLITE_CANTOPEN, EMFILE, "/d/q.sqlite",
       "SQLite error 14: disk I/O error: this process ran out of file descriptors (its limit of open files is 6; "
       "ulimit -n)"},
      {SQLITE_IOERR_NOMEM, ENOSPC, "/d/q.sqlite", "SQLite error 3082: disk I/O error"},
      {SQLITE_CONSTRAINT, ENOSPC, "/d/q.sqlite", "SQLite error 19: disk I/O error"},
  };
  for (const Case& c : cases) {
    const std::string message = c.code == SQLITE_FULL ? "database or disk is full" : "disk I/O error";
    EXPECT_EQ(ResourceShortage::sqliteError(c.code, c.systemError, message, c.path, 6).description(), c.shown)
        << c.code << " " << c.path;
  }
}

// Under a limit of open files, the descriptors a program asks for are
// either there (and closed again) or named as short.
TEST(ResourceShortageTest, FreeDescriptorsAreCountedUnderTheLimit) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // In a child, so that the lowered limit stays there; without the
    // descriptors it inherited.
    ::close_range(3, ~0U, 0);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 10;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    // Seven are free (3 to 9); asking closes them again.
    if (ResourceShortage::freeDescriptorShortage(7).has_value()) ::_exit(11);
    if (ResourceShortage::freeDescriptorShortage(7).has_value()) ::_exit(12);
    const auto shortage = ResourceShortage::freeDescriptorShortage(8);
    if (shortage != "fewer than 8 file descriptors are free: this process ran out of file descriptors (its limit "
                    "of open files is 10; ulimit -n)") {
      ::_exit(13);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11, 12: seven were not free; 13: eight were not named short";
}

}  // namespace resource_shortage_test
