/*
 * Tests TimelineContent::make, which turns a Timeline of stored buckets into display content: one
 * TimelinePoint per bucket, shaded stretches for missing data, sleep and display off, two presence
 * flags and explanatory notes. Helpers build 300 s buckets starting from R and wrap them in a
 * one-day Timeline. The stretch tables compare the whole output vector, so both order and bounds
 * matter. Other tests cover mergeStretches on its own, stretch ids and kind parsing, and
 * saturation of an overflowing end. The last test is a full path: records are written with
 * StoreWriter to a temporary file, read back with StoreReader as a Timeline, then passed to make.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/reader/StoreReader.h"
#include "core/recording/IntervalRecord.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/TempDir.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/foundations/content/TimelineContent.h"

namespace timeline_content_test {

using Kind = TimelineStretch::Kind;

// Friday 13 November 2026, 12:00 UTC.
constexpr int64_t R = 1794571200;

// Every bucket is nominally 300 s long, with 5 samples and 12.5% CPU. recordedSeconds defaults to
// the full 300 and can be lowered to test the display-off ratio.
TimelineBucket bucket(int64_t start, double recordedSeconds = 300) {
  TimelineBucket bucket;
  bucket.start = start;
  bucket.end = start + 300;
  bucket.sampleCount = 5;
  bucket.recordedSeconds = recordedSeconds;
  bucket.averageCpuPercent = 12.5;
  return bucket;
}

// Returns a changed copy, so these helpers nest, as in displayOff(asleep(bucket(...), ...), ...).
TimelineBucket asleep(TimelineBucket bucket, double seconds) {
  bucket.asleepSeconds = seconds;
  return bucket;
}

TimelineBucket displayOff(TimelineBucket bucket, double seconds) {
  bucket.displayOffSeconds = seconds;
  return bucket;
}

// The range is always R to R + 86400. A first bucket later than R therefore leaves a leading gap.
// bucketSeconds can differ from the buckets' own 300 s length, which the nominal-cap case relies
// on.
Timeline timeline(std::vector<TimelineBucket> buckets, int64_t bucketSeconds = 300) {
  return Timeline{R, R + 86400, bucketSeconds, std::move(buckets), {}};
}

Date date(int64_t seconds) { return LocalCalendar::dateFromWholeSeconds(seconds); }

TimelineStretch stretch(Kind kind, int64_t start, int64_t end) { return TimelineStretch{kind, date(start), date(end)}; }

// With nothing recorded, the range and bucket size still pass through. Neither the sleep note nor
// the battery note appears, only the CPU note.
TEST(TimelineContentTest, NoBucketsGiveOnlyTheCpuNote) {
  const TimelineContent content = TimelineContent::make(timeline({}));
  EXPECT_EQ(content.since, date(R));
  EXPECT_EQ(content.until, date(R + 86400));
  EXPECT_EQ(content.bucketSeconds, 300);
  EXPECT_TRUE(content.points.empty());
  EXPECT_TRUE(content.stretches.empty());
  EXPECT_FALSE(content.hasBattery);
  EXPECT_FALSE(content.hasSleepData);
  EXPECT_EQ(content.notes, std::vector<std::string>{
                               "CPU: average of each bar, 100% is one core. Shaded: asleep, display off, or no data."});
}

// The notes keep a fixed order: the sleep note, then the battery note, then the CPU note. Each of
// the first two drops out once its kind of data is present.
TEST(TimelineContentTest, NotesSayWhatThePeriodDidNotRecord) {
  const std::string sleepNote =
      "Sleep and display state are not recorded in this period: its samples are from before Quillmere kept power "
      "data.";
  const std::string batteryNote = "No battery was recorded, so only CPU is shown.";
  const std::string cpuNote = "CPU: average of each bar, 100% is one core. Shaded: asleep, display off, or no data.";

  const TimelineContent bare = TimelineContent::make(timeline({bucket(R)}));
  EXPECT_EQ(bare.notes, (std::vector<std::string>{sleepNote, batteryNote, cpuNote}));

  // A battery percent at the end of a single bucket is enough to set hasBattery and remove the
  // battery note.
  TimelineBucket charged = bucket(R);
  charged.batteryPercentAtEnd = 80;
  const TimelineContent withBattery = TimelineContent::make(timeline({charged}));
  EXPECT_TRUE(withBattery.hasBattery);
  EXPECT_FALSE(withBattery.hasSleepData);
  EXPECT_EQ(withBattery.notes, (std::vector<std::string>{sleepNote, cpuNote}));

  // Only the presence of an asleep time counts, not its value.
  const TimelineContent withSleep = TimelineContent::make(timeline({bucket(R), asleep(bucket(R + 300), 0)}));
  EXPECT_TRUE(withSleep.hasSleepData);
  EXPECT_EQ(withSleep.notes, (std::vector<std::string>{batteryNote, cpuNote}));
}

// bucketSeconds defaults to the helpers' 300 s. One case overrides it to show that sleep is capped
// at the nominal length, not at the bucket's own.
struct StretchCase {
  const char* name;
  std::vector<TimelineBucket> buckets;
  std::vector<TimelineStretch> stretches;
  int64_t bucketSeconds = 300;
};

// From the cases, a gap before a bucket, counted from the previous bucket's end or from since, is
// no data. The exception is its tail, which becomes asleep when the bucket's asleep time is finite
// and at least 60 s. That tail is capped at the gap: with 600 s asleep, a 1000 s gap splits into
// 400 s of no data then 600 s asleep. Without a gap, sleep is shaded from the bucket's start,
// capped at bucketSeconds and cut to whole seconds (120.9 gives 120). Display off needs at least
// half of a non-zero recorded time and covers the whole bucket.
TEST(TimelineContentTest, StretchesShadeGapsSleepAndDisplayOff) {
  // With no end, a bucket is taken to end at start + bucketSeconds, so the next gap starts at R +
  // 300.
  TimelineBucket openEnded = bucket(R);
  openEnded.end.reset();
  // This bucket ends at R + 120, so the gap before the next one is measured from there rather than
  // from the nominal R + 300.
  TimelineBucket shortBucket = bucket(R);
  shortBucket.end = R + 120;
  // Even though it is fully display off, a bucket whose end precedes its start gives no stretch.
  TimelineBucket endsBeforeStart = displayOff(bucket(R), 300);
  endsBeforeStart.end = R - 10;

  const std::vector<StretchCase> cases{
      {"a first bucket after since leaves no data before it", {bucket(R + 600)}, {stretch(Kind::noData, R, R + 600)}},
      {"asleep 59 s is not sleep: the gap is no data",
       {asleep(bucket(R + 1000), 59)},
       {stretch(Kind::noData, R, R + 1000)}},
      {"asleep 600 s after a 1000 s gap",
       {asleep(bucket(R + 1000), 600)},
       {stretch(Kind::noData, R, R + 400), stretch(Kind::asleep, R + 400, R + 1000)}},
      {"asleep 600 s after a 300 s gap reaches back only to the gap's start",
       {asleep(bucket(R + 300), 600)},
       {stretch(Kind::asleep, R, R + 300)}},
      {"asleep 60 s counts",
       {asleep(bucket(R + 300), 60)},
       {stretch(Kind::noData, R, R + 240), stretch(Kind::asleep, R + 240, R + 300)}},
      {"sleep without a gap is capped at the nominal bucket",
       {bucket(R), asleep(bucket(R + 300), 900)},
       {stretch(Kind::asleep, R + 300, R + 600)}},
      {"sleep without a gap shorter than a bucket", {asleep(bucket(R), 120.9)}, {stretch(Kind::asleep, R, R + 120)}},
      {"nominal cap, not the bucket's own length", {asleep(bucket(R), 900)}, {stretch(Kind::asleep, R, R + 60)}, 60},
      {"a NaN asleep time is no sleep",
       {asleep(bucket(R + 600), std::numeric_limits<double>::quiet_NaN())},
       {stretch(Kind::noData, R, R + 600)}},
      {"an endless asleep time is no sleep",
       {asleep(bucket(R + 600), std::numeric_limits<double>::infinity())},
       {stretch(Kind::noData, R, R + 600)}},
      {"a huge asleep time fills the gap and no more",
       {asleep(bucket(R + 600), 1e300)},
       {stretch(Kind::asleep, R, R + 600)}},
      {"display off exactly half of the recorded time",
       {displayOff(bucket(R), 150)},
       {stretch(Kind::displayOff, R, R + 300)}},
      {"display off just under half", {displayOff(bucket(R), 149.9)}, {}},
      {"nothing recorded is never display off", {displayOff(bucket(R, 0), 0)}, {}},
      {"consecutive display-off buckets merge",
       {displayOff(bucket(R), 300), displayOff(bucket(R + 300), 300)},
       {stretch(Kind::displayOff, R, R + 600)}},
      {"an asleep stretch between display-off ones keeps them apart",
       {displayOff(bucket(R), 300), displayOff(asleep(bucket(R + 300), 120), 300)},
       {stretch(Kind::displayOff, R, R + 300), stretch(Kind::asleep, R + 300, R + 420),
        stretch(Kind::displayOff, R + 300, R + 600)}},
      {"within a bucket: no data, asleep, display off",
       {displayOff(asleep(bucket(R + 900), 300), 300)},
       {stretch(Kind::noData, R, R + 600), stretch(Kind::asleep, R + 600, R + 900),
        stretch(Kind::displayOff, R + 900, R + 1200)}},
      {"a bucket without an end ends one bucket length after its start",
       {openEnded, bucket(R + 400)},
       {stretch(Kind::noData, R + 300, R + 400)}},
      {"a gap is measured from the bucket's own end",
       {shortBucket, bucket(R + 300)},
       {stretch(Kind::noData, R + 120, R + 300)}},
      {"a bucket ending before its start shades nothing", {endsBeforeStart}, {}},
      {"nothing after the last bucket", {bucket(R), bucket(R + 300)}, {}},
  };
  // Each case's buckets go through make with the case's own bucketSeconds.
  for (const StretchCase& c : cases) {
    EXPECT_EQ(TimelineContent::make(timeline(c.buckets, c.bucketSeconds)).stretches, c.stretches) << c.name;
  }
}

// The stretches are walked in order. An empty or reversed stretch is dropped. A stretch joins the
// last kept one only when the kinds match and it starts no later than that stretch's end, and the
// end then becomes the larger of the two. Otherwise it is appended. Only the last kept stretch is
// ever compared, so a noData stretch that overlaps an earlier noData stays separate once an asleep
// stretch sits between them.
TEST(TimelineContentTest, MergeJoinsOnlyIntoTheLastKeptStretchOfTheSameKind) {
  const std::vector<TimelineStretch> merged = TimelineContent::mergeStretches({
      stretch(Kind::noData, R, R + 100), stretch(Kind::noData, R + 100, R + 50),  // empty: dropped
      stretch(Kind::noData, R + 50, R + 80),                                      // inside: the end stays
      stretch(Kind::noData, R + 100, R + 200),                                    // touching: joined
      stretch(Kind::asleep, R + 300, R + 300),  // empty: dropped, so it separates nothing
      stretch(Kind::noData, R + 250, R + 400),  // after a gap: its own stretch
      stretch(Kind::asleep, R + 400, R + 500),
      stretch(Kind::noData, R + 450, R + 600),  // overlaps, but the last kept one is asleep
  });
  EXPECT_EQ(merged, (std::vector<TimelineStretch>{
                        stretch(Kind::noData, R, R + 200), stretch(Kind::noData, R + 250, R + 400),
                        stretch(Kind::asleep, R + 400, R + 500), stretch(Kind::noData, R + 450, R + 600)}));
}

// Per the expected point, the group name wins over the process name for topApp, and the asleep
// seconds and averages pass through unchanged. watts() returns system watts when present, falls
// back to discharge watts, and is empty when neither exists.
TEST(TimelineContentTest, PointsCarryTheBucketsInDisplayUnits) {
  TimelineBucket full = bucket(R);
  full.averageDischargeWattsOnBattery = 7.5;
  full.batteryPercentAtEnd = 81;
  full.onBatteryFraction = 0.75;
  full.topProcessName = "mds_stores";
  full.topGroupName = "Safari";
  full.asleepSeconds = 12;
  full.averageSystemWatts = 9.25;
  full.averageGpuUtilizationPercent = 33;
  full.averageMemoryUsedBytes = 8589934592;
  TimelineBucket processOnly = bucket(R + 300);
  processOnly.end.reset();
  // With no group name, the process name becomes topApp. At 300 characters it is cut to 255, and
  // an ellipsis is appended.
  processOnly.topProcessName = std::string(300, 'x');

  const TimelineContent content = TimelineContent::make(timeline({full, processOnly, bucket(R + 600)}));
  ASSERT_EQ(content.points.size(), 3u);
  const TimelinePoint expected{date(R), date(R + 300), 12.5, 7.5, 81.0, 0.75, "Safari", 12.0, 9.25, 33.0, 8589934592.0};
  EXPECT_EQ(content.points[0], expected);
  EXPECT_EQ(content.points[0].watts(), 9.25);
  EXPECT_EQ(content.points[0].id(), date(R));

  const TimelinePoint& second = content.points[1];
  // The open end becomes start + 300, that is R + 600.
  EXPECT_EQ(second.end, date(R + 600));
  EXPECT_EQ(second.topApp, std::string(255, 'x') + "\u2026");
  EXPECT_EQ(second.watts(), std::nullopt);

  // A bucket with neither name gives no topApp.
  EXPECT_EQ(content.points[2].topApp, std::nullopt);
  TimelinePoint dischargeOnly = content.points[2];
  dischargeOnly.dischargeWatts = 4;
  EXPECT_EQ(dischargeOnly.watts(), 4);
}

// start + 300 would overflow int64, so the point's end is clamped to Date::max() rather than
// wrapping around.
TEST(TimelineContentTest, AnEndThatWouldOverflowSaturates) {
  TimelineBucket last;
  last.start = std::numeric_limits<int64_t>::max() - 10;
  const TimelineContent content = TimelineContent::make(timeline({last}));
  ASSERT_EQ(content.points.size(), 1u);
  EXPECT_EQ(content.points[0].end, Date::max());
}

// An id is the kind's text, a hyphen and the start in seconds with one decimal, so an extra 500 ms
// shows as ".5". toString and parseTimelineStretchKind round-trip every kind. Parsing is exact: a
// change in case or a trailing space yields nothing.
TEST(TimelineContentTest, StretchKindsAndIds) {
  EXPECT_EQ(stretch(Kind::asleep, R, R + 60).id(), "Asleep-1794571200.0");
  EXPECT_EQ((TimelineStretch{Kind::displayOff, date(R) + std::chrono::milliseconds(500), date(R + 60)}).id(),
            "Display off-1794571200.5");
  EXPECT_EQ(stretch(Kind::noData, 0, 60).id(), "No data-0.0");
  for (Kind kind : {Kind::asleep, Kind::displayOff, Kind::noData}) {
    EXPECT_EQ(parseTimelineStretchKind(toString(kind)), kind);
  }
  EXPECT_EQ(parseTimelineStretchKind("asleep"), std::nullopt);
  EXPECT_EQ(parseTimelineStretchKind("No data "), std::nullopt);
}

// Ten one-minute records are followed by one record after a gap that reports 1800 s asleep. They
// are bucketed into 300 s over an hour in UTC.
TEST(TimelineContentTest, ATimelineReadFromTheStoreGivesOnePointPerBucket) {
  testing_support::TempDir folder;
  const std::string path = (folder / "quillmere.sqlite").string();
  std::vector<IntervalRecord> records;
  // Ten awake minutes, then half an hour in which nothing was recorded.
  for (int64_t minute = 1; minute <= 10; ++minute) {
    IntervalRecord record;
    record.timestamp = R + minute * 60;
    record.intervalSeconds = 60;
    // CPU rises by 10 each minute, so buckets average different values and a wrong bucket-to-point
    // mapping would show.
    record.system.cpuPercent = 10.0 * static_cast<double>(minute);
    record.power = PowerUsage{};
    records.push_back(record);
  }
  IntervalRecord afterSleep;
  afterSleep.timestamp = R + 2460;
  afterSleep.intervalSeconds = 60;
  afterSleep.power = PowerUsage{};
  afterSleep.power->asleepSeconds = 1800;
  records.push_back(afterSleep);
  {
    StoreWriter writer(path);
    writer.append(records);
  }
  StoreReader reader(path);
  const Timeline stored = reader.timeline(R, R + 3600, 300, TimeZone::utc());
  const TimelineContent content = TimelineContent::make(stored);
  ASSERT_FALSE(stored.buckets.empty());
  // One point per stored bucket, in the same order, with the bucket's start and average CPU
  // carried over.
  ASSERT_EQ(content.points.size(), stored.buckets.size());
  for (size_t index = 0; index < stored.buckets.size(); ++index) {
    EXPECT_EQ(content.points[index].start, date(stored.buckets[index].start));
    EXPECT_EQ(content.points[index].cpuPercent, stored.buckets[index].averageCpuPercent);
  }
  EXPECT_TRUE(content.hasSleepData);
  EXPECT_FALSE(content.hasBattery);
  ASSERT_FALSE(content.stretches.empty());
  EXPECT_EQ(content.stretches.back().kind, Kind::asleep);
  // The gap before the last bucket is shaded as sleep and ends at that bucket's start.
  EXPECT_EQ(content.stretches.back().end, date(stored.buckets.back().start));
}

}  // namespace timeline_content_test
