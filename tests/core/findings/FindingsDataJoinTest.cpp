#include "core/findings/FindingsDataJoin.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using Sample = FindingsData::Sample;
using AppUsage = FindingsData::AppUsage;

namespace findings_data_join_test {

const ProcessGroup a("A", "com.example.a", GroupOwner::user, std::nullopt);
const ProcessGroup b("B", std::nullopt, GroupOwner::system, std::nullopt);
const ProcessGroup c("C", "com.example.c", GroupOwner::user, std::nullopt);

// The apps and devices of a snapshot, without samples.
FindingsData frame(const std::vector<ProcessGroup>& apps) {
  FindingsData data;
  for (const ProcessGroup& app : apps) {
    data.internApp(app);
  }
  data.simulatorDevices.emplace("ABC-123", SimulatorDevice{});
  return data;
}

// A sample every minute in after < ts <= through, with rows of the first two
// apps most minutes (of the third too where `withThird`), pids, blockers and
// reports now and then.
FindingsData minutes(const std::vector<ProcessGroup>& apps, int64_t after, int64_t through, bool withThird = false) {
  FindingsData data = frame(apps);
  data.simulatorDevices.clear();
  for (int64_t t = (after / 60 + 1) * 60; t <= through; t += 60) {
    const int64_t minute = t / 60;
    std::vector<std::pair<ProcessGroup, AppUsage>> usages;
    for (size_t app = 0; app < apps.size(); ++app) {
      if ((app < 2 || withThird) && (minute + static_cast<int64_t>(app)) % 3 != 0) {
        const double work = static_cast<double>(minute % 7) / 4.0;
        usages.emplace_back(apps[app], AppUsage(work, work * 3, 4096, std::nullopt, work / 2, 1e6 + t,
                                                {static_cast<int32_t>(minute % 5), 100}, std::nullopt));
      }
    }
    std::vector<SleepBlocker> blockers;
    if (minute % 4 == 0) {
      blockers.push_back(SleepBlocker{apps[0], SleepBlockerKind::display, 60, 1, static_cast<double>(t)});
    }
    std::vector<DiagnosticReportCount> reports;
    if (minute % 9 == 0) {
      DiagnosticReportCount count;
      count.processName = "x";
      count.reports = minute;
      reports.push_back(count);
    }
    data.append(Sample{.timestamp = t, .intervalSeconds = 60}, usages, blockers, reports);
  }
  return data;
}

// Runs of unequal length over (0, 6000].
const std::vector<std::pair<int64_t, int64_t>> runs = {{0, 600}, {600, 3000}, {3000, 3001}, {3001, 4500}, {4500, 6000}};

FindingsData expectedWhole() {
  FindingsData whole = minutes({a, b}, 0, 6000);
  whole.simulatorDevices = frame({a, b}).simulatorDevices;
  return whole;
}

// The parts given in any order, also from several threads at once, join to
// the data of the whole period; a part waits for those before it.
TEST(FindingsDataJoinTest, PartsGivenInAnyOrderJoinToTheWholePeriod) {
  const FindingsData expected = expectedWhole();
  for (const std::vector<size_t>& order :
       std::vector<std::vector<size_t>>{{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}}) {
    FindingsDataJoin join(frame({a, b}), runs);
    for (const size_t part : order) {
      join.add(part, minutes({a, b}, runs[part].first, runs[part].second));
    }
    EXPECT_TRUE(join.missing().empty());
    EXPECT_EQ(join.take(), expected) << order.front();
  }

  FindingsDataJoin waiting(frame({a, b}), runs);
  waiting.add(1, minutes({a, b}, runs[1].first, runs[1].second));
  waiting.add(3, minutes({a, b}, runs[3].first, runs[3].second));
  EXPECT_EQ(waiting.missing(), (std::vector<size_t>{0, 2, 4}));
  waiting.add(0, minutes({a, b}, runs[0].first, runs[0].second));
  EXPECT_EQ(waiting.missing(), (std::vector<size_t>{2, 4}));

  FindingsDataJoin threads(frame({a, b}), runs);
  std::vector<std::thread> readers;
  for (size_t part = runs.size(); part-- > 0;) {
    readers.emplace_back([&threads, part] { threads.add(part, minutes({a, b}, runs[part].first, runs[part].second)); });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(threads.take(), expected);
}

// A part read where the groups had changed: one whose apps only grew joins;
// one whose apps differ, or whose rows name an app the frame lacks, is
// dropped, the parts after it wait, and the data are whole once it is given
// again as the caller's snapshot reads it.
TEST(FindingsDataJoinTest, APartReadWhereTheGroupsChangedIsDroppedUntilGivenAgain) {
  const FindingsData expected = expectedWhole();
  struct Case {
    const char* name;
    FindingsData part;
    bool joins;
  };
  std::vector<Case> cases;
  cases.push_back({"apps grew", minutes({a, b, c}, runs[2].first, runs[3].second), true});
  cases.push_back({"apps reordered", minutes({b, a}, runs[2].first, runs[3].second), false});
  cases.push_back({"rows of a new app", minutes({a, b, c}, runs[2].first, runs[3].second, true), false});
  const std::vector<std::pair<int64_t, int64_t>> threeRuns = {runs[1], {runs[2].first, runs[3].second}, runs[4]};
  FindingsData whole = expected.slice(runs[1].first, runs[4].second);
  whole.simulatorDevices = expected.simulatorDevices;
  for (Case& test : cases) {
    SCOPED_TRACE(test.name);
    FindingsDataJoin join(frame({a, b}), threeRuns);
    join.add(2, minutes({a, b}, runs[4].first, runs[4].second));
    join.add(1, std::move(test.part));
    join.add(0, minutes({a, b}, runs[1].first, runs[1].second));
    if (test.joins) {
      EXPECT_TRUE(join.missing().empty());
    } else {
      EXPECT_EQ(join.missing(), (std::vector<size_t>{1}));
      EXPECT_THROW(join.take(), std::logic_error);
      join.add(1, minutes({a, b}, runs[2].first, runs[3].second));
    }
    EXPECT_EQ(join.take(), whole);
  }
}

}  // namespace findings_data_join_test
