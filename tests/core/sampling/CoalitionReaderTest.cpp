#include "core/sampling/CoalitionReader.h"

#include <unistd.h>

#include <chrono>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/CgroupCoalitions.h"
#include "platform/linux/LinuxProcessTable.h"
#include "tests/support/CpuClock.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempDir.h"

namespace coalition_reader_test {

using namespace CoalitionUsageLayout;
using testing_support::FakeCoalitions;

constexpr uint64_t maxU64 = std::numeric_limits<uint64_t>::max();

// A record with every used word set to a distinct value.
std::vector<uint64_t> fullRecord(uint64_t qosCount) {
  std::vector<uint64_t> words(64, 0);
  words[0] = 10;  // tasks started
  words[1] = 4;   // tasks exited
  words[2] = 500;
  words[3] = 1000;  // CPU, plain
  words[7] = 4096;
  words[8] = 77;
  words[11] = 900;
  words[23] = qosCount;
  for (size_t i = 24; i <= 30; ++i) words[i] = i;  // sum 189
  words[40] = 123456;
  words[41] = 55;
  return words;
}

TEST(CoalitionUsageLayoutTest, FilledWordsFindsTheFirstWordBothCallsLeftAlone) {
  for (const size_t written : {size_t{64}, size_t{41}, size_t{12}, size_t{0}}) {
    std::vector<uint64_t> first(64, firstProbePattern);
    std::vector<uint64_t> second(64, secondProbePattern);
    for (size_t i = 0; i < written; ++i) first[i] = second[i] = i;
    EXPECT_EQ(filledWords(first, firstProbePattern, second, secondProbePattern), static_cast<int64_t>(written));
  }
  // A kernel word that happens to equal the first pattern is told apart by the second call.
  std::vector<uint64_t> first(64, firstProbePattern);
  std::vector<uint64_t> second(64, secondProbePattern);
  for (size_t i = 0; i < 20; ++i) first[i] = second[i] = 1;
  first[5] = firstProbePattern;
  second[5] = firstProbePattern;
  EXPECT_EQ(filledWords(first, firstProbePattern, second, secondProbePattern), 20);
}

TEST(CoalitionUsageLayoutTest, CountersByFilledWordsAndBreakdown) {
  struct Case {
    const char* what;
    uint64_t qosCount;
    int64_t filled;
    std::optional<CoalitionCounters> expected;
  };
  const auto counters = [](uint64_t cpu, std::optional<uint64_t> footprint, std::optional<uint64_t> gpuEnergy) {
    CoalitionCounters c;
    c.cpuTimeNs = cpu;
    c.energyNj = 900;
    c.gpuTimeNs = 77;
    c.gpuEnergyNj = gpuEnergy;
    c.diskWrittenBytes = 4096;
    c.tasksStarted = 10;
    c.tasksExited = 4;
    c.nonemptyNs = 500;
    c.physFootprintBytes = footprint;
    return c;
  };
  const Case cases[] = {
      {"all 64 words", 7, 64, counters(189, 123456, 55)},
      {"41 words: footprint, no GPU energy", 7, 41, counters(189, 123456, std::nullopt)},
      {"31 words: breakdown, no footprint", 7, 31, counters(189, std::nullopt, std::nullopt)},
      {"30 words: too short for the breakdown", 7, 30, counters(1000, std::nullopt, std::nullopt)},
      {"exactly 12 words", 7, 12, counters(1000, std::nullopt, std::nullopt)},
      {"11 words: none", 7, 11, std::nullopt},
      {"word 23 not 7", 6, 64, counters(1000, std::nullopt, std::nullopt)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoalitionUsageLayout::counters(fullRecord(c.qosCount), c.filled, 1, 1), c.expected) << c.what;
  }
  // A buffer shorter than `filled` limits it.
  std::vector<uint64_t> short11 = fullRecord(7);
  short11.resize(11);
  EXPECT_FALSE(CoalitionUsageLayout::counters(short11, 64, 1, 1).has_value());
}

TEST(CoalitionUsageLayoutTest, CpuTimeConversionAndSaturation) {
  struct Case {
    uint64_t raw;
    uint64_t numer;
    uint64_t denom;
    uint64_t expected;
  };
  const Case cases[] = {
      {3, 125, 3, 125},
      {3, 125, 0, 375},                             // a denominator of 0 is 1
      {3, 125, 1, 375},
      {maxU64 / 100, 125, 3, maxU64 / 100 / 3 * 125},  // product overflows: divide first
      {maxU64, 125, 3, maxU64},                        // both overflow: saturate
      {maxU64, 1, 1, maxU64},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> words(12, 0);
    words[3] = c.raw;
    EXPECT_EQ(CoalitionUsageLayout::counters(words, 12, c.numer, c.denom)->cpuTimeNs, c.expected)
        << c.raw << " " << c.numer << "/" << c.denom;
  }
  // Seven buckets whose sum overflows give the largest raw time.
  std::vector<uint64_t> words = fullRecord(7);
  words[24] = maxU64 - 1;
  words[25] = 5;
  EXPECT_EQ(CoalitionUsageLayout::counters(words, 64, 1, 1)->cpuTimeNs, maxU64);
}

TEST(CoalitionReaderTest, ProbeDecidesWhetherThereIsAReader) {
  FakeCoalitions coalitions;
  coalitions.records[5] = std::vector<uint64_t>(41, 0);
  auto reader = CoalitionReader::make(5, 125, 3, coalitions);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->filled(), 41);
  EXPECT_EQ(coalitions.usageCalls[5], 2);

  coalitions.records[6] = std::vector<uint64_t>(11, 0);
  EXPECT_EQ(CoalitionReader::make(6, 1, 1, coalitions), nullptr);  // fewer than 12 words
  EXPECT_EQ(CoalitionReader::make(7, 1, 1, coalitions), nullptr);  // probe read fails
  coalitions.available = false;
  EXPECT_EQ(CoalitionReader::make(5, 1, 1, coalitions), nullptr);  // no call at all
}

TEST(CoalitionReaderTest, ReadsWithTheMeasuredLengthAndTimebase) {
  FakeCoalitions coalitions;
  coalitions.records[5] = fullRecord(7);
  coalitions.records[5].resize(41);  // this kernel writes 41 words
  auto reader = CoalitionReader::make(5, 125, 3, coalitions);
  ASSERT_NE(reader, nullptr);
  const auto counters = reader->read(5);
  ASSERT_TRUE(counters.has_value());
  EXPECT_EQ(counters->cpuTimeNs, 189u * 125 / 3);
  EXPECT_EQ(counters->physFootprintBytes, 123456u);
  EXPECT_FALSE(counters->gpuEnergyNj.has_value());
  EXPECT_FALSE(reader->read(99).has_value());
}

TEST(CoalitionReaderTest, ReadsALinuxCgroupTree) {
  platform::CgroupCoalitions cgroups(testing_support::fixturePath("linux/cgroup/proc").string(),
                                     testing_support::fixturePath("linux/cgroup").string());
  const auto editor = cgroups.coalitionID(10);
  ASSERT_TRUE(editor.has_value());
  auto reader = CoalitionReader::make(*editor, 1, 1, cgroups);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->filled(), 41);
  const auto counters = reader->read(*editor);
  ASSERT_TRUE(counters.has_value());
  EXPECT_EQ(counters->cpuTimeNs, 2'500'000u);
  EXPECT_EQ(counters->diskWrittenBytes, 5096u);
  EXPECT_EQ(counters->physFootprintBytes, 45568u);
  EXPECT_EQ(counters->gpuTimeNs, 0u);
  EXPECT_FALSE(counters->gpuEnergyNj.has_value());
  EXPECT_EQ(counters->nonemptyNs, maxU64);
  // Without io.stat: CPU and footprint, nothing known written.
  const auto noIO = reader->read(*cgroups.coalitionID(13));
  ASSERT_TRUE(noIO.has_value());
  EXPECT_EQ(noIO->diskWrittenBytes, 0u);
  EXPECT_TRUE(noIO->physFootprintBytes.has_value());
}

TEST(CoalitionReaderTest, OnThisMachine) {
  // Every process but pid 1 is in a leaf cgroup or a process tree, so the
  // probe works whatever cgroup the program runs in. A tree's CPU is what
  // the census counted at its last listing, in clock ticks: this process has
  // run for more than one tick before a listing made now.
  testing_support::burnCpu(std::chrono::milliseconds(50));
  platform::machineLinuxProcessTable().census().list();
  platform::Coalitions& machine = platform::machineCoalitions();
  const auto own = machine.coalitionID(getpid());
  ASSERT_TRUE(own.has_value());
  auto reader = CoalitionReader::make(*own, 1, 1, machine);
  ASSERT_NE(reader, nullptr);
  const auto counters = reader->read(*own);
  ASSERT_TRUE(counters.has_value());
  EXPECT_GT(counters->cpuTimeNs, 0u);
}

}  // namespace coalition_reader_test
