#include "core/collector-support/CollectorLogFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/TempDir.h"

namespace collector_log_file_test {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// Runs the redirection with the test's own standard error saved and put back,
// and returns what it returned plus what a log line written meanwhile reached.
std::optional<StoreError> redirectAndWrite(const std::string& path, const std::string& text) {
  const int saved = ::dup(STDERR_FILENO);
  auto result = CollectorLogFile::redirectStandardError(path);
  if (!result) {
    EXPECT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return result;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(CollectorLogFileTest, ExpandsHomeRelativePaths) {
  struct Case {
    std::string path;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"/var/log/q.log", std::nullopt, "/var/log/q.log"},
      {"~/Logs/q.log", "/home/ann", "/home/ann/Logs/q.log"},
      {"~/Logs/q.log", "/home/ann/", "/home/ann/Logs/q.log"},
      {"~/Logs/q.log", "/", "/Logs/q.log"},
      {"~/Logs/q.log", std::nullopt, std::nullopt},
      {"~/Logs/q.log", "home/ann", std::nullopt},
      {"~/Logs/q.log", "", std::nullopt},
      {"Logs/q.log", "/home/ann", std::nullopt},
      {"~ann/q.log", "/home/ann", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorLogFile::expandedPath(c.path, c.home), c.expected) << c.path << " " << c.home.value_or("-");
  }
}

TEST(CollectorLogFileTest, CreatesPrivateFoldersAndFileAndAppends) {
  TempDir dir;
  const fs::path log = dir / "a" / "b" / "quillmered.log";
  ASSERT_EQ(redirectAndWrite(log, "one\n"), std::nullopt);
  ASSERT_EQ(redirectAndWrite(log, "two\n"), std::nullopt);
  EXPECT_EQ(readFile(log), "one\ntwo\n");
  EXPECT_EQ(modeOf(dir / "a"), 0700u);
  EXPECT_EQ(modeOf(dir / "a" / "b"), 0700u);
  EXPECT_EQ(modeOf(log), 0600u);
}

TEST(CollectorLogFileTest, ClosedStandardErrorIsReplacedNotClosedAgain) {
  // With descriptor 2 closed, open() hands out 2 itself: it must stay open and
  // survive an exec like any standard error.
  TempDir dir;
  const fs::path log = dir / "q.log";
  const int saved = ::dup(STDERR_FILENO);
  ::close(STDERR_FILENO);
  const auto result = CollectorLogFile::redirectStandardError(log);
  const int flags = ::fcntl(STDERR_FILENO, F_GETFD);
  const ssize_t written = ::write(STDERR_FILENO, "kept\n", 5);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(flags & FD_CLOEXEC, 0);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(readFile(log), "kept\n");
}

TEST(CollectorLogFileTest, RefusalsLeaveStandardErrorAlone) {
  TempDir dir;
  writeFile(dir / "target.log", "");
  fs::create_symlink(dir / "target.log", dir / "link.log");
  writeFile(dir / "file", "x");
  fs::create_directory(dir / "folder");

  EXPECT_EQ(redirectAndWrite(dir / "link.log", "lost\n"),
            StoreError::fileSystem(dir / "link.log", ELOOP, std::strerror(ELOOP)));
  EXPECT_EQ(readFile(dir / "target.log"), "");
  EXPECT_EQ(redirectAndWrite("/dev/zero", ""),
            StoreError::fileSystem("/dev/zero", 22, "not a regular file (a device)"));
  EXPECT_EQ(redirectAndWrite(dir / "folder", ""),
            StoreError::fileSystem(dir / "folder", EISDIR, std::strerror(EISDIR)));
  EXPECT_EQ(redirectAndWrite(dir / "file" / "sub" / "q.log", ""),
            StoreError::fileSystem(dir / "file", 20, "not a directory"));
  EXPECT_EQ(redirectAndWrite("relative.log", ""),
            StoreError::invalidArgument("the log path must be absolute: relative.log"));
  EXPECT_EQ(redirectAndWrite("~/q.log", ""), StoreError::invalidArgument("the log path must be absolute: ~/q.log"));
}

TEST(CollectorLogFileTest, NamedPipesAndSocketsAreRefusedWithoutWaiting) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Without a reader: an open for writing would wait for one for ever.
  EXPECT_EQ(redirectAndWrite(fifo, "lost\n"), StoreError::fileSystem(fifo, EINVAL, "not a regular file (a named pipe)"));
  // With a reader the open succeeds, and what it opened is refused.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(redirectAndWrite(fifo, "lost\n"), StoreError::fileSystem(fifo, EINVAL, "not a regular file (a named pipe)"));
  char buffer[8];
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0);
  ::close(reader);

  const fs::path socketPath = dir / "socket.log";
  const int socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto refused = redirectAndWrite(socketPath, "lost\n");
  ::close(socketDescriptor);
  EXPECT_EQ(refused, StoreError::fileSystem(socketPath, EINVAL, "not a regular file (a socket)"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(CollectorLogFile::isNotRegularFile(*refused));
  EXPECT_FALSE(CollectorLogFile::isNotRegularFile(StoreError::fileSystem(socketPath, EACCES, "denied")));
}

// The null device takes the log, by its device number (a link to it is a
// link like any other); a file another user made first, open for all to
// write, or their link to a file of the user's, is refused unwritten.
TEST(CollectorLogFileTest, TheNullDeviceDiscardsAndAnotherUsersFileIsRefused) {
  EXPECT_EQ(redirectAndWrite("/dev/null", "gone\n"), std::nullopt);
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(CollectorLogFile::isNullDevice(null));
  struct stat zero {};
  ASSERT_EQ(::stat("/dev/zero", &zero), 0);
  EXPECT_FALSE(CollectorLogFile::isNullDevice(zero));

  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another user";
  }
  TempDir dir;
  const fs::path log = dir / "shared.log";
  writeFile(log, "theirs\n");
  ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
  ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
  const fs::path mine = dir / "mine.log";
  writeFile(mine, "");
  const fs::path link = dir / "link.log";
  fs::create_symlink(mine, link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  const std::string rule = " (uid 65534); Quillmere writes only the files of the user it runs as";
  for (const auto& [path, message] : {std::pair{log, "belongs to another user" + rule},
                                      std::pair{link, "is a symbolic link of another user" + rule}}) {
    SCOPED_TRACE(path.filename().string());
    const auto refused = redirectAndWrite(path, "mine\n");
    EXPECT_EQ(refused, StoreError::fileSystem(path, EPERM, message));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(CollectorLogFile::isRefused(*refused));
    EXPECT_FALSE(CollectorLogFile::isNotRegularFile(*refused));
  }
  EXPECT_EQ(readFile(log), "theirs\n");
  EXPECT_EQ(readFile(mine), "");
}

// Opens a file the way standard error is opened: write-only, appending.
int openForAppend(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); }

TEST(CollectorLogFileTest, TrimsOnlyAboveTheThresholdToWholeLines) {
  TempDir dir;
  const fs::path log = dir / "q.log";
  constexpr int64_t threshold = CollectorLogFile::trimThreshold;
  constexpr int64_t keep = CollectorLogFile::trimKeep;

  // Exactly at the threshold: left alone.
  writeFile(log, std::string(threshold - 1, 'a') + "\n");
  int descriptor = openForAppend(log);
  EXPECT_EQ(CollectorLogFile::trim(descriptor, threshold, keep), std::nullopt);
  ::close(descriptor);
  EXPECT_EQ(fs::file_size(log), static_cast<uintmax_t>(threshold));

  // One byte more: cut to what follows the first line feed of the last 256 KiB.
  std::string content = std::string(threshold - keep, 'a');
  content += std::string(99, 'b') + "\n";           // begins 1 byte before the kept window
  content += std::string(keep - 200, 'c') + "\n";   // a whole line that is kept
  content += std::string(99, 'd') + "\n";           // the last line
  ASSERT_EQ(content.size(), static_cast<size_t>(threshold + 1));
  writeFile(log, content);
  descriptor = openForAppend(log);
  const auto trimmed = CollectorLogFile::trim(descriptor, threshold, keep);
  const std::string expected = std::string(keep - 200, 'c') + "\n" + std::string(99, 'd') + "\n";
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(*trimmed, (CollectorLogFile::Trim{threshold + 1, static_cast<int64_t>(expected.size())}));
  // Later writes append after the kept lines.
  ASSERT_EQ(::write(descriptor, "next\n", 5), 5);
  ::close(descriptor);
  EXPECT_EQ(readFile(log), expected + "next\n");
}

TEST(CollectorLogFileTest, TailWithoutLineFeedEmptiesTheFile) {
  TempDir dir;
  const fs::path log = dir / "q.log";
  writeFile(log, "start\n" + std::string(5 * 1024 * 1024, 'x'));
  const int descriptor = openForAppend(log);
  EXPECT_EQ(CollectorLogFile::trim(descriptor, CollectorLogFile::trimThreshold, CollectorLogFile::trimKeep),
            (CollectorLogFile::Trim{5 * 1024 * 1024 + 6, 0}));
  ::close(descriptor);
  EXPECT_EQ(fs::file_size(log), 0u);

  // Not a regular file, or a keep larger than the file: handled without harm.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(CollectorLogFile::trim(pipeEnds[1], 0, 10), std::nullopt);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  writeFile(log, "a\nb\n");
  const int small = openForAppend(log);
  EXPECT_EQ(CollectorLogFile::trim(small, 1, 1 << 20), (CollectorLogFile::Trim{4, 2}));
  ::close(small);
  EXPECT_EQ(readFile(log), "b\n");
  EXPECT_EQ(CollectorLogFile::trim(-1, 0, 10), std::nullopt);
}

}  // namespace collector_log_file_test
