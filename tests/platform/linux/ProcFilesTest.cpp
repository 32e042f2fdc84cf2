/*
 * Checks the /proc readers: parseStat turning one stat line into a StatLine, and numericEntries
 * listing the positive, all-digit entry names of a folder, either from an open descriptor that it
 * reads again from the start on each call, or from a path.
 */
#include "platform/linux/ProcFiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace proc_files_test {

using platform::procfs::numericEntries;
using platform::procfs::parseStat;

// A stat line of this kernel's shape: a thread that does not lead its
// process shows -1 as its exit signal (field 38).
TEST(ProcFilesTest, StatLineGivesCountersExecAddressesAndWhetherItIsAThread) {
  // The command name holds parentheses and spaces, so it must end at the last ')'; minor faults
  // come from the tenth field (11) and major faults from the twelfth (12), skipping the children's
  // counts between them.
  const std::string head = "4242 (a (b) c) S 7 1 1 0 -1 4194560 11 0 12 0 13 14 15 16 20 0 3 0 555 1000 66 ";
  // The first word is the resident limit at its 64-bit maximum; nine zero fields follow the stack
  // start before the exit signal.
  const std::string tail = "18446744073709551615 4194304 4198400 140730000000000 0 0 0 0 0 0 0 0 0 ";
  const std::string line = head + tail + "17 2 0 0 0 0 0\n";
  platform::procfs::StatLine expected{.comm = "a (b) c",
                                      .parentPid = 7,
                                      .userTicks = 13,
                                      .systemTicks = 14,
                                      .reapedUserTicks = 15,
                                      .reapedSystemTicks = 16,
                                      .minorFaults = 11,
                                      .majorFaults = 12,
                                      .startTicks = 555,
                                      .threads = 3,
                                      .residentPages = 66,
                                      .codeStart = 4194304,
                                      .codeEnd = 4198400,
                                      .stackStart = 140730000000000,
                                      .exitSignal = 17};
  EXPECT_EQ(parseStat(line), expected);

  // A negative exit signal reads as -1 instead of failing the line.
  EXPECT_EQ(parseStat(head + tail + "-1 2 0 0 0 0 0\n")->exitSignal, -1);

  // A line that stops after the resident pages still reads; the rest stays 0.
  expected.codeStart = 0;
  expected.codeEnd = 0;
  expected.stackStart = 0;
  expected.exitSignal = 0;
  EXPECT_EQ(parseStat(head), expected);

  // Before the resident pages, or with a word that is no number, it does not.
  EXPECT_FALSE(parseStat("4242 (a) S 7 1 1 0 -1 4194560 11 0 12 0 13 14 15 16 20 0 3 0 555 1000").has_value());
  // A hexadecimal word such as 0x1000 counts as no number.
  EXPECT_FALSE(parseStat(head + "0 4194304 0x1000 1 0 0 0 0 0 0 0 0 0 17\n").has_value());
  EXPECT_FALSE(parseStat(head + tail + "SIGCHLD 2\n").has_value());
  EXPECT_FALSE(parseStat("no parentheses").has_value());
}

TEST(ProcFilesTest, NumericEntriesOfAnOpenFolderAreReadFromItsStartEachTime) {
  testing_support::TempDir dir;
  // Of these names only 1, 22 and 300 are kept: zero, negative, mixed and word names are dropped.
  for (const char* name : {"1", "22", "300", "abc", "0", "-3", "12x", "self"}) {
    testing_support::writeFile(dir / name / "stat", "");
  }
  const platform::procfs::FolderHandle folder(dir.path().string());
  // Starts with 99 to show that the call replaces the vector's contents instead of appending to
  // them.
  std::vector<int32_t> pids{99};
  // A second round over the same descriptor must list the same three entries again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(numericEntries(folder.fd(), pids));
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int32_t>{1, 22, 300}));
  }
  auto byPath = numericEntries(dir.path().string());
  std::sort(byPath.begin(), byPath.end());
  EXPECT_EQ(byPath, pids);

  // A bad descriptor fails and still leaves the vector emptied.
  EXPECT_FALSE(numericEntries(-1, pids));
  EXPECT_TRUE(pids.empty());
  EXPECT_TRUE(numericEntries((dir / "absent").string()).empty());
}

}  // namespace proc_files_test
