/*
 * Tests the collector's log text: CollectorLog::line turns a message, a Unix time and a UTC offset
 * in seconds into "date time ±HHMM quillmered: message\n", its one-argument form takes the time
 * and offset from the current zone, and CollectorLog::write sends text to standard error.
 */
#include "core/collector-support/CollectorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "base/TimeZone.h"
#include "tests/support/TempDir.h"

namespace collector_log_test {

TEST(CollectorLogTest, LineShowsLocalTimeAndOffset) {
  struct Case {
    int64_t time;
    int64_t offset;
    std::string expected;
  };
  // The offset passed in, not a zone rule, sets the shown time: 1711846800 at 7200 gives 03:00:00
  // +0200, and one second earlier at 3600 gives 01:59:59 +0100; -12600 prints as -0330 and 20700
  // as +0545.
  const Case cases[] = {
      {0, 0, "1970-01-01 00:00:00 +0000 quillmered: hello\n"},
      {1711846800, 7200, "2024-03-31 03:00:00 +0200 quillmered: hello\n"},
      {1711846799, 3600, "2024-03-31 01:59:59 +0100 quillmered: hello\n"},
      {1700000000, -12600, "2023-11-14 18:43:20 -0330 quillmered: hello\n"},
      {1700000000, 20700, "2023-11-15 03:58:20 +0545 quillmered: hello\n"},
      {-1, 0, "1969-12-31 23:59:59 +0000 quillmered: hello\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CollectorLog::line("hello", c.time, c.offset), c.expected);
  }
  // Outside figures neither wrap nor overflow the text.
  (void)CollectorLog::line("x", INT64_MAX, INT64_MAX);
  (void)CollectorLog::line("x", INT64_MIN, INT64_MIN);
}

TEST(CollectorLogTest, CurrentLineUsesTheCurrentZone) {
  const std::pair<TimeZone, std::string> cases[] = {
      {TimeZone::named("Asia/Kolkata").value(), "\\+0530"},
      {TimeZone::posixRule("JST-9").value(), "\\+0900"},
      {TimeZone::posixRule("<-0330>3:30").value(), "-0330"},
  };
  for (const auto& [zone, offset] : cases) {
    // The pin is made inside each pass, so each line is formed while that pass's zone is current.
    TimeZone::CurrentPin pin(zone);
    const std::string line = CollectorLog::line("started");
    // Only the shape and offset are matched, since the time is now; "+" is escaped in the cases
    // because it is a regex operator.
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )" + offset + R"( quillmered: started\n)")))
        << line;
  }
}

TEST(CollectorLogTest, WriteGoesToStandardError) {
  testing_support::TempDir dir;
  const auto path = dir / "stderr.log";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  // Standard error is duplicated first so it can be put back after it was pointed at the file.
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  CollectorLog::write("first line\n");
  // A 100000-byte line checks that a large text arrives whole and after the first.
  CollectorLog::write(std::string(100000, 'x') + "\n");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(testing_support::readFile(path), "first line\n" + std::string(100000, 'x') + "\n");
}

}  // namespace collector_log_test
