#include "core/storage/ProcessSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace process_set_test {

using Keys = std::vector<ProcessKey>;

std::set<std::pair<int32_t, int64_t>> distinct(const Keys& keys) {
  std::set<std::pair<int32_t, int64_t>> result;
  for (const ProcessKey& key : keys) {
    result.emplace(key.pid, key.nameID);
  }
  return result;
}

ProcessSet setOf(const Keys& keys) {
  ProcessSet set;
  for (const ProcessKey& key : keys) {
    set.insert(key);
  }
  return set;
}

// Long-running processes met every minute beside short-lived ones with a new
// pid each minute, pids that come back under another name and negative pids:
// enough keys to sort several batches in, and a last batch still open.
Keys busyKeys(int minutes, int32_t firstNewPid) {
  Keys keys;
  for (int minute = 0; minute < minutes; ++minute) {
    for (int32_t pid = 1; pid <= 40; ++pid) {
      keys.push_back(ProcessKey{pid, pid % 7});
    }
    keys.push_back(ProcessKey{firstNewPid + minute, 3});
    keys.push_back(ProcessKey{firstNewPid + minute % 5, 4});
    keys.push_back(ProcessKey{-minute % 3, int64_t{1} << 40});
  }
  return keys;
}

TEST(ProcessSetTest, CountsEachProcessOnceWhateverTheBatches) {
  const std::vector<Keys> cases = {
      {},
      {{5, 1}},
      {{5, 1}, {5, 1}, {5, 2}, {6, 1}},
      busyKeys(3, 1000),
      busyKeys(40, 1000),
      busyKeys(200, 1000),
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const ProcessSet set = setOf(cases[c]);
    EXPECT_EQ(set.size(), distinct(cases[c]).size()) << c;
    ProcessSet compacted = set;
    compacted.compact();
    EXPECT_EQ(compacted.size(), distinct(cases[c]).size()) << c;
    EXPECT_EQ(compacted, set) << c;
  }
}

// Joining sets, as stretches of a period are joined, gives the set of all
// their keys, however the keys were split.
TEST(ProcessSetTest, JoinedSetsEqualOneSetOfAllKeys) {
  const Keys first = busyKeys(90, 1000);
  const Keys second = busyKeys(70, 1050);
  Keys all = first;
  all.insert(all.end(), second.begin(), second.end());
  const ProcessSet once = setOf(all);

  // Either side may have a batch open, or neither.
  for (const bool compactFirst : {false, true}) {
    for (const bool compactSecond : {false, true}) {
      for (const bool reversed : {false, true}) {
        ProcessSet a = setOf(reversed ? second : first);
        ProcessSet b = setOf(reversed ? first : second);
        if (compactFirst) a.compact();
        if (compactSecond) b.compact();
        a.insert(b);
        EXPECT_EQ(a, once) << compactFirst << compactSecond << reversed;
        EXPECT_EQ(a.size(), distinct(all).size()) << compactFirst << compactSecond << reversed;
      }
    }
  }

  ProcessSet withEmpty = setOf(first);
  withEmpty.insert(ProcessSet());
  EXPECT_EQ(withEmpty, setOf(first));
}

TEST(ProcessSetTest, SetsWithDifferentProcessesDiffer) {
  const Keys keys = busyKeys(50, 1000);
  Keys oneMore = keys;
  oneMore.push_back(ProcessKey{1, 99});
  EXPECT_FALSE(setOf(keys) == setOf(oneMore));
  // The same pid under another name is another process.
  EXPECT_FALSE(setOf({{7, 1}}) == setOf({{7, 2}}));
  EXPECT_EQ(setOf({{7, 1}, {7, 2}}).size(), 2u);
}

}  // namespace process_set_test
