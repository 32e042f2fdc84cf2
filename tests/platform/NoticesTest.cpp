// Notices are told once per run, and a run tells a bounded number of them
// however much input keeps coming.

#include "platform/Notices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace notices_test {

// Collects what is told while it lives.
class ToldLines {
 public:
  ToldLines() : lines_(std::make_shared<std::vector<std::string>>()) {
    platform::setNoticeWriter([lines = lines_](const std::string& message) { lines->push_back(message); });
  }
  ~ToldLines() { platform::setNoticeWriter(nullptr); }
  const std::vector<std::string>& lines() const { return *lines_; }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

TEST(NoticesTest, EachIsToldOncePerRunAndAKeyCoversChangingWords) {
  ToldLines told;
  platform::noticeOnce("skipped /a: not a regular file");
  platform::noticeOnce("skipped /a: not a regular file");
  platform::noticeOnce("folder /b", "skipped 2 entries in /b");
  platform::noticeOnce("folder /b", "skipped 3 entries in /b");
  platform::noticeOnce("folder /c", "skipped 2 entries in /b");
  EXPECT_EQ(told.lines(), (std::vector<std::string>{"skipped /a: not a regular file", "skipped 2 entries in /b",
                                                    "skipped 2 entries in /b"}));
}

TEST(NoticesTest, PastTheLimitOneLineSaysSoAndNothingIsToldAgain) {
  ToldLines told;
  // More different notices than a run tells, said over and over, as a
  // reader listing a folder of thousands of bad files every second would.
  const size_t kinds = platform::noticeLimit + 1000;
  size_t afterFirstPass = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < kinds; ++i) {
      platform::noticeOnce("skipped /apps/f" + std::to_string(i) + ".desktop: not a regular file");
    }
    if (pass == 0) afterFirstPass = told.lines().size();
  }
  // (Other tests of this program may have told a few before.)
  EXPECT_LE(told.lines().size(), platform::noticeLimit + 1);
  EXPECT_GT(told.lines().size(), platform::noticeLimit - 100);
  EXPECT_EQ(told.lines().size(), afterFirstPass);
  EXPECT_EQ(told.lines().front(), "skipped /apps/f0.desktop: not a regular file");
  EXPECT_EQ(told.lines().back(),
            "more than " + std::to_string(platform::noticeLimit) + " notices in this run; the rest are left out");
  // Those told before the limit are still known.
  platform::noticeOnce("skipped /apps/f0.desktop: not a regular file");
  platform::noticeOnce("something new");
  EXPECT_EQ(told.lines().size(), afterFirstPass);
}

}  // namespace notices_test
