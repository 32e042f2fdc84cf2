/*
 * Checks how PowerSampler turns raw platform readings into a PowerSnapshot: display controllers
 * into a built-in and external display state, per-process assertion lists into sorted
 * PowerAssertion records, and process ids into names. The static parsers are tested on hand-built
 * PropertyValue data. read() and processName() are tested through the fake power, registry and
 * process sources, and each value that cannot be read is expected to come out absent rather than
 * as a default.
 */
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/sampling/PowerSampler.h"
#include "tests/core/sampling/FakePlatform.h"

using platform::PropertyValue;

// Role "DCP" marks a built-in controller, which is on when any one has a nonzero power state, so
// {0, 2} and {2, 0} both give true. Roles starting with "DCPEXT" are counted as external displays
// only when their state is nonzero. Other roles, lowercase "dcp", and entries missing a role or a
// state are ignored, and with nothing left the result is absent.
TEST(PowerSamplerDisplayState, CombinesBuiltInAndExternalControllers) {
  const struct {
    const char* name;
    std::vector<DisplayController> controllers;
    std::optional<DisplayState> expected;
  } cases[] = {
      {"built-in off, one of two external on",
       {{"DCP", 0}, {"DCPEXT0", 1}, {"DCPEXT1", 0}},
       DisplayState{false, 1}},
      {"two built-in, one on", {{"DCP", 0}, {"DCP", 2}}, DisplayState{true, 0}},
      {"built-in on stays on", {{"DCP", 2}, {"DCP", 0}}, DisplayState{true, 0}},
      {"external only", {{"DCPEXT", 1}}, DisplayState{std::nullopt, 1}},
      {"other roles and missing fields",
       {{"DISP0", 1}, {std::nullopt, 1}, {"DCP", std::nullopt}, {"dcp", 1}},
       std::nullopt},
      {"no controllers", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PowerSampler::displayState(c.controllers), c.expected) << c.name;
  }
  // A field of the wrong kind, such as a numeric role or a string power state, is left empty
  // rather than converted.
  EXPECT_EQ(PowerSampler::displayController({{"role", 5}, {"DCPPowerState", "on"}}), DisplayController{});
  EXPECT_EQ(PowerSampler::displayController({{"role", "DCP"}, {"DCPPowerState", 2}}), (DisplayController{"DCP", 2}));
}

namespace power_sampler_test {

// Wraps assertion entries as a successful look-up; the first field is the success flag that
// assertions() checks.
platform::AssertionsByProcess byProcess(std::vector<std::pair<PropertyValue, PropertyValue>> entries) {
  return platform::AssertionsByProcess{true, std::move(entries)};
}

PropertyValue list(std::vector<PropertyValue::Dictionary> dictionaries) {
  PropertyValue::List values;
  for (auto& dictionary : dictionaries) {
    values.emplace_back(std::move(dictionary));
  }
  return PropertyValue(std::move(values));
}


// AssertPID, when present, overrides the pid key (345 becomes 12), and AssertionTrueType overrides
// AssertType. A zero or infinite timeout and a non-Date start time are dropped, and a missing or
// non-integer AssertLevel becomes 255. Negative, non-numeric or too-large pids and empty types
// discard the assertion, as does a value that is not a list or an element that is not a
// dictionary.
TEST(PowerSamplerAssertions, ParsesDictionariesAndSortsThem) {
  const auto parsed = PowerSampler::assertions(byProcess({
      {PropertyValue(345),
       list({
           // Pid from the key; the true type wins over the type.
           {{"AssertType", "Other"}, {"AssertionTrueType", "PreventSystemSleep"},
            {"AssertStartWhen", PropertyValue::Date{1000.5}}, {"TimeoutSeconds", 30}, {"Process Name", "backupd"},
            {"AssertLevel", 0}},
           // Taken on behalf of another process: its own name is not read.
           {{"AssertPID", 12}, {"AssertType", "PreventUserIdleSystemSleep"}, {"AssertionOnBehalfOfPID", 812},
            {"Process Name", "powerd"}, {"TimeoutSeconds", 0}},
           // On behalf of itself, or of 0: absent.
           {{"AssertPID", 12}, {"AssertType", "NoDisplaySleepAssertion"}, {"AssertionOnBehalfOfPID", 12},
            {"Process Name", "player"}, {"TimeoutSeconds", std::numeric_limits<double>::infinity()}},
           {{"AssertPID", 12}, {"AssertType", "NoDisplaySleepAssertion"}, {"AssertionOnBehalfOfPID", 0},
            {"AssertStartWhen", PropertyValue::Date{-5}}},
       })},
      // Without a usable pid or type there is no assertion.
      {PropertyValue("not a pid"), list({{{"AssertType", "PreventSystemSleep"}}})},
      {PropertyValue(7), list({{{"AssertType", ""}}, {{"AssertPID", -3}, {"AssertType", "PreventSystemSleep"}}})},
      {PropertyValue(int64_t{1} << 40), list({{{"AssertType", "PreventSystemSleep"}}})},
      // Not a list, and elements that are not dictionaries.
      {PropertyValue(8), PropertyValue(PropertyValue::Dictionary{{"AssertType", "PreventSystemSleep"}})},
      {PropertyValue(9), PropertyValue(PropertyValue::List{PropertyValue(1), PropertyValue("x")})},
      // A date of another kind is no creation time.
      {PropertyValue(2), list({{{"AssertType", "PreventSystemSleep"}, {"AssertStartWhen", 1000},
                                {"AssertLevel", "high"}}})},
  }));
  ASSERT_TRUE(parsed.has_value());
  // Fields are pid, on-behalf pid, type, process name, creation time, timeout and level. The order
  // is consistent with sorting by pid, then on-behalf pid, type and name, with an absent value
  // before a present one.
  const std::vector<PowerAssertion> expected{
      {2, std::nullopt, "PreventSystemSleep", std::nullopt, std::nullopt, std::nullopt, 255},
      {12, std::nullopt, "NoDisplaySleepAssertion", std::nullopt, -5.0, std::nullopt, 255},
      {12, std::nullopt, "NoDisplaySleepAssertion", "player", std::nullopt, std::nullopt, 255},
      {12, 812, "PreventUserIdleSystemSleep", std::nullopt, std::nullopt, std::nullopt, 255},
      {345, std::nullopt, "PreventSystemSleep", "backupd", 1000.5, 30.0, 0},
  };
  EXPECT_EQ(*parsed, expected);
}

// A failed look-up is absent even when it carries an empty list, while a successful one with no
// map gives an empty vector.
TEST(PowerSamplerAssertions, FailureIsAbsentAndNoMapIsEmpty) {
  EXPECT_EQ(PowerSampler::assertions(platform::AssertionsByProcess{false, std::nullopt}), std::nullopt);
  EXPECT_EQ(PowerSampler::assertions(platform::AssertionsByProcess{
                false, std::vector<std::pair<PropertyValue, PropertyValue>>{}}),
            std::nullopt);
  EXPECT_EQ(PowerSampler::assertions(platform::AssertionsByProcess{true, std::nullopt}),
            std::vector<PowerAssertion>{});
}

// The wall clock is read in nanoseconds and reported in seconds, so 1'700'000'000'500'000'000
// becomes 1'700'000'000.5. An idle time of 0 is kept as 0 rather than dropped.
TEST(PowerSampler, ReadsClocksDisplaysIdleTimeAndNamesAssertions) {
  fakes::Power power;
  power.uptime = 5'000'000'000;
  power.continuous = 7'000'000'000;
  power.wall = 1'700'000'000'500'000'000;
  power.byProcess = byProcess({
      {PropertyValue(40), list({{{"AssertType", "PreventUserIdleSystemSleep"}}})},
      {PropertyValue(41), list({{{"AssertType", "PreventUserIdleSystemSleep"}, {"AssertionOnBehalfOfPID", 50}}})},
      {PropertyValue(42), list({{{"AssertType", "PreventUserIdleSystemSleep"}}})},
      {PropertyValue(0), list({{{"AssertType", "PreventUserIdleSystemSleep"}}})},
  });
  fakes::Registry registry;
  registry.classes["AppleDCPExpert"] = std::vector<PropertyValue::Dictionary>{{{"role", "DCP"}, {"DCPPowerState", 1}}};
  registry.classes["IOHIDSystem"] = std::vector<PropertyValue::Dictionary>{{{"HIDIdleTime", 0}}};
  fakes::Processes processes;
  processes.comms = {{40, "caffeinate"}, {50, std::string("bad\xff") + "name"}, {41, "helper"}, {0, "kernel"}};

  PowerSampler sampler(power, registry, processes);
  const PowerSnapshot snapshot = sampler.read();
  EXPECT_EQ(snapshot.uptimeNs, 5'000'000'000u);
  EXPECT_EQ(snapshot.continuousNs, 7'000'000'000u);
  EXPECT_DOUBLE_EQ(snapshot.wallClockSeconds, 1'700'000'000.5);
  EXPECT_EQ(snapshot.display, (DisplayState{true, 0}));
  EXPECT_EQ(snapshot.userIdleNs, 0u);
  ASSERT_TRUE(snapshot.assertions.has_value());
  ASSERT_EQ(snapshot.assertions->size(), 4u);
  // Pid 0 gets no name; the name of an assertion taken for another process is that process's.
  EXPECT_EQ((*snapshot.assertions)[0].processName, std::nullopt);
  EXPECT_EQ((*snapshot.assertions)[1].processName, "caffeinate");
  // Pid 41 acts on behalf of 50, so it takes 50's name, and the invalid byte 0xff is replaced by
  // U+FFFD (EF BF BD).
  EXPECT_EQ((*snapshot.assertions)[2].processName, "bad\xEF\xBF\xBDname");
  EXPECT_EQ((*snapshot.assertions)[3].processName, std::nullopt);
}

// Both registry look-ups are failed or empty and the fakes are left at their defaults, so idle
// time, display and assertions must all come out absent.
TEST(PowerSampler, LeavesOutWhatCannotBeRead) {
  const struct {
    const char* name;
    std::optional<std::vector<PropertyValue::Dictionary>> hid;
  } idleCases[] = {
      {"negative idle time", std::vector<PropertyValue::Dictionary>{{{"HIDIdleTime", -1}}}},
      {"idle time of another kind", std::vector<PropertyValue::Dictionary>{{{"HIDIdleTime", "5"}}}},
      {"no property", std::vector<PropertyValue::Dictionary>{{}}},
      {"no service", std::vector<PropertyValue::Dictionary>{}},
      {"look-up failed", std::nullopt},
  };
  for (const auto& c : idleCases) {
    fakes::Power power;
    fakes::Registry registry;
    registry.classes["IOHIDSystem"] = c.hid;
    registry.classes["AppleDCPExpert"] = std::nullopt;
    fakes::Processes processes;
    PowerSampler sampler(power, registry, processes);
    const PowerSnapshot snapshot = sampler.read();
    EXPECT_EQ(snapshot.userIdleNs, std::nullopt) << c.name;
    EXPECT_EQ(snapshot.display, std::nullopt) << c.name;
    EXPECT_EQ(snapshot.assertions, std::nullopt) << c.name;
  }
}

// A name of exactly sixteen characters is kept whole, while pid 0, a negative pid, an empty name
// and an unknown pid all give no name.
TEST(PowerSampler, NamesOnlyReadableProcessesWithANonEmptyName) {
  fakes::Power power;
  fakes::Registry registry;
  fakes::Processes processes;
  processes.comms = {{0, "kernel_task"}, {7, ""}, {8, "sixteen-byte-nam"}};
  PowerSampler sampler(power, registry, processes);
  EXPECT_EQ(sampler.processName(0), std::nullopt);
  EXPECT_EQ(sampler.processName(-1), std::nullopt);
  EXPECT_EQ(sampler.processName(7), std::nullopt);
  EXPECT_EQ(sampler.processName(9), std::nullopt);
  EXPECT_EQ(sampler.processName(8), "sixteen-byte-nam");
}

}  // namespace power_sampler_test
