/*
 * Checks two pieces of recording arithmetic: GroupMath::footprintByGroup, which sums memory
 * footprints per app identity from coalition readings plus processes outside those coalitions, and
 * delta, which subtracts one set of CoalitionCounters from another counter by counter.
 */
#include <limits>

#include <gtest/gtest.h>

#include "core/recording/CoalitionDelta.h"
#include "core/recording/GroupMath.h"

namespace group_math_test {

ProcessGroup app(const std::string& name, std::optional<std::string> bundleID = std::nullopt) {
  return ProcessGroup(name, std::move(bundleID), GroupOwner::user, std::nullopt);
}

CoalitionSample withFootprint(uint64_t id, const ProcessGroup& group, std::optional<uint64_t> footprint) {
  CoalitionCounters counters;
  counters.physFootprintBytes = footprint;
  return CoalitionSample{id, group, counters};
}

TEST(GroupMathTest, FootprintByGroup) {
  const ProcessGroup editor = app("Editor", "com.example.editor");
  const ProcessGroup renamed = app("Editor Beta", "com.example.editor");  // same app
  const ProcessGroup plain = app("plain");
  const GroupMath::CoalitionTable table{{1, withFootprint(1, editor, 100)},
                                        {2, withFootprint(2, renamed, 50)},
                                        {3, withFootprint(3, plain, std::nullopt)}};
  const ProcessGroup loner = app("loner");
  const std::vector<GroupMath::FootprintEntry> processes{
      {&editor, 1, 40},             // inside a counted coalition: already in it
      {&renamed, std::nullopt, 7},  // no coalition: added
      {&editor, 9, 3},              // a coalition without a reading: added
      {&plain, 3, 1000},            // its coalition has no footprint: no entry at all
      {&loner, std::nullopt, 5},
  };
  const auto footprints = GroupMath::footprintByGroup(table, processes);
  // The result is 100 + 50 from the two coalitions of one identity, plus 7 and 3, giving 160. No
  // entry exists for plain or loner, because neither has a coalition with a reading.
  EXPECT_EQ(footprints, (std::unordered_map<ProcessGroup, uint64_t>{{editor, 160}}));

  // Without a coalition table, no group has an entry.
  EXPECT_TRUE(GroupMath::footprintByGroup(std::nullopt, processes).empty());

  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const GroupMath::CoalitionTable huge{{1, withFootprint(1, plain, max - 1)}, {2, withFootprint(2, plain, 5)}};
  // (max - 1) + 5 + 9 would wrap around, so the sum stops at the largest uint64_t value instead.
  EXPECT_EQ(GroupMath::footprintByGroup(huge, {{&plain, std::nullopt, 9}}).at(plain), max);
}

TEST(GroupMathTest, CoalitionDeltaTakesEachCounterAlone) {
  CoalitionCounters before{100, 200, 300, 400, 500, 6, 1, 1000, 77};
  CoalitionCounters after{150, 150, 350, std::nullopt, 400, 9, 2, 1600, 66};
  // A falling counter gives 0 (200 to 150, 500 to 400). A missing side gives an absent value. The
  // last field takes the later reading, 66, instead of a difference.
  EXPECT_EQ(delta(after, before), (CoalitionCounters{50, 0, 50, std::nullopt, 0, 3, 1, 600, 66}));
  before.gpuTimeNs.reset();
  after.gpuEnergyNj = 450;
  after.physFootprintBytes.reset();
  // With gpuTimeNs missing before, the third field is absent. The new gpuEnergyNj of 450 gives 450
  // - 400 = 50. With no footprint after, the last field is absent.
  EXPECT_EQ(delta(after, before), (CoalitionCounters{50, 0, std::nullopt, 50, 0, 3, 1, 600, std::nullopt}));
}

}  // namespace group_math_test
