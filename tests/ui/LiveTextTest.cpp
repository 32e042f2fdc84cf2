#include "ui/features/now/LiveText.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/reader/Format.h"

TEST(LiveTextTest, BytesPerSecond) {
  struct Case {
    double rate;
    std::string expected;
  };
  const std::vector<Case> cases{
      {0, "0 B/s"},
      {500, "0 B/s"},
      {999.9, "0 B/s"},
      {1000, Format::fileBytes(1000) + "/s"},
      {1500.7, Format::fileBytes(1500) + "/s"},
      {2.5e9, Format::fileBytes(2'500'000'000) + "/s"},
      // Rates no live interval gives: no number and negative read as none,
      // beyond 64 bits as the largest 64-bit count.
      {std::nan(""), "0 B/s"},
      {-5000, "0 B/s"},
      {std::numeric_limits<double>::infinity(), Format::fileBytes(std::numeric_limits<uint64_t>::max()) + "/s"},
      {1e30, Format::fileBytes(std::numeric_limits<uint64_t>::max()) + "/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiveText::bytesPerSecond(c.rate), c.expected) << c.rate;
  }
  EXPECT_EQ(LiveText::bytesPerSecond(1000), "1 KB/s");
}
