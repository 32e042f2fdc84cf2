// What one pass over the applications folders left out, told as one notice
// per folder and reason however many files there were.

#include "platform/linux/SkippedEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skipped_entries_test {

using platform::desktopfiles::SkippedEntries;
using platform::desktopfiles::SkipReason;

struct Skip {
  std::string folder;
  std::string name;
  SkipReason reason;
};

std::vector<std::string> messages(const std::vector<Skip>& skips) {
  SkippedEntries skipped;
  for (const Skip& skip : skips) {
    skipped.add(skip.folder, skip.name, skip.reason);
  }
  std::vector<std::string> result;
  for (const auto& notice : skipped.notices()) {
    result.push_back(notice.message);
  }
  return result;
}

TEST(SkippedEntriesTest, OneNoticePerFolderAndReason) {
  constexpr auto fifo = SkipReason::notRegularFile;
  constexpr auto big = SkipReason::tooLarge;
  std::vector<Skip> thousands;
  for (int i = 5000; i >= 1; --i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".desktop";
    thousands.push_back({"/d/applications", name, fifo});
  }
  struct Case {
    std::string name;
    std::vector<Skip> skips;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing skipped", {}, {}},
      {"one file keeps the path form",
       {{"/d/applications", "x.desktop", fifo}},
       {"skipped /d/applications/x.desktop: not a regular file"}},
      {"one file below a vendor folder",
       {{"/d/applications", "kde/big.desktop", big}},
       {"skipped /d/applications/kde/big.desktop: larger than 1 MB"}},
      {"up to three names, in name order",
       {{"/d/applications", "zero.desktop", fifo}, {"/d/applications", "x.desktop", fifo}},
       {"skipped 2 entries in /d/applications that are not regular files: x.desktop, zero.desktop"}},
      {"thousands: the least names in name order and a count",
       thousands,
       {"skipped 5000 entries in /d/applications that are not regular files: f1.desktop, f10.desktop, "
        "f100.desktop and 4997 more"}},
      {"folders and reasons apart",
       {{"/b/applications", "a.desktop", big},
        {"/a/applications", "p.desktop", fifo},
        {"/b/applications", "b.desktop", big},
        {"/a/applications", "q.desktop", big},
        {"/a/applications", "o.desktop", fifo}},
       {"skipped 2 entries in /a/applications that are not regular files: o.desktop, p.desktop",
        "skipped /a/applications/q.desktop: larger than 1 MB",
        "skipped 2 entries in /b/applications larger than 1 MB each: a.desktop, b.desktop"}},
      {"control characters cannot break the line",
       {{"/d/app\nlications", "a\rb.desktop", fifo}, {"/d/app\nlications", "c\x1b.desktop", fifo}},
       {"skipped 2 entries in /d/app?lications that are not regular files: a?b.desktop, c?.desktop"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messages(c.skips), c.expected) << c.name;
  }
}

TEST(SkippedEntriesTest, TheKeyIsTheFolderAndReasonNotTheCount) {
  SkippedEntries few;
  few.add("/d/applications", "a.desktop", SkipReason::notRegularFile);
  SkippedEntries many;
  for (const char* name : {"a.desktop", "b.desktop", "c.desktop", "d.desktop"}) {
    many.add("/d/applications", name, SkipReason::notRegularFile);
  }
  many.add("/d/applications", "e.desktop", SkipReason::tooLarge);
  ASSERT_EQ(few.notices().size(), 1u);
  ASSERT_EQ(many.notices().size(), 2u);
  EXPECT_EQ(few.notices()[0].key, many.notices()[0].key);
  EXPECT_NE(many.notices()[0].key, many.notices()[1].key);
}

}  // namespace skipped_entries_test
