/*
 * Checks how the energy card of the popover's Now tab is built. energy turns Inputs into either a
 * card or a placeholder, and energyRows ranks watts per ProcessGroup into app rows, a System row
 * and an Everything else row with a footnote. slotMeans and sparkline squeeze recent points into
 * sparkline slots. Most cases call energyRows directly with a count of rows, an optional usual
 * baseline, an optional whole-computer power and a RateFormat, so every expected figure can be
 * traced by hand from the watts maps.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "NowFixtures.h"
#include "ui/foundations/live/NowSeries.h"
#include "ui/features/popover/PopoverNowPresentation.h"

namespace popover_now_energy_test {

using namespace NowFixtures;
using namespace PopoverNowPresentation;

using Watts = std::unordered_map<ProcessGroup, double>;

// Collects row ids in card order, so one comparison checks both the ranking and which groups were
// folded.
std::vector<std::string> idsOf(const UsingEnergyContent& card) {
  std::vector<std::string> ids;
  for (const GroupRowContent& row : card.rows) {
    ids.push_back(row.id);
  }
  return ids;
}

TEST(PopoverNowEnergyTest, PlaceholderWhileThereIsNoFrameOrNoRecentPoint) {
  // The history point is recent but there is no frame, so the card must still be the placeholder.
  const Inputs noFrame{.history = {livePoint(after(-2), 5.0, {{userApp("Mail"), 1.0}})}, .now = after(0)};
  const UsingEnergyContent card = energy(noFrame, 4);
  EXPECT_EQ(card,
            (UsingEnergyContent{
                "Using energy now", "W, est.", {}, "", 30, 1.0, "Measuring what your computer is doing\u2026", " W"}));
  // No recent point: the history is older than five minutes.
  const Inputs old{.frame = frameAt(after(-400)), .history = {livePoint(after(-400), 5.0)}, .now = after(0)};
  EXPECT_EQ(energy(old, 4).placeholder, "Measuring what your computer is doing\u2026");

  // With a capacity the chip says so; the suffix stays watts.
  LiveFrame onBattery = frameAt(after(-1));
  // A 50 Wh full charge switches the unit chip to percent per hour. With no history there are no
  // rows, and the value suffix keeps watts.
  onBattery.battery = BatteryState{50, true, false, 8};
  onBattery.telemetry = PowerTelemetry{};
  onBattery.telemetry->fullChargeWattHours = 50;
  const Inputs withCapacity{.frame = onBattery, .now = after(0)};
  const UsingEnergyContent percentCard = energy(withCapacity, 4);
  EXPECT_EQ(percentCard.unitChip, "%/h, est.");
  EXPECT_EQ(percentCard.valueSuffix, " W");
  EXPECT_TRUE(percentCard.rows.empty());
}

TEST(PopoverNowEnergyTest, QuietSystemServicesGetNoRowButTheFootnoteStays) {
  const Watts watts{{userApp("Mail"), 1.0}, {userApp("Notes"), 2.0}, {systemApp("logd"), 0.04}};
  // A count of 4 leaves room for both apps. logd's 0.04 W gets no System row here, while a 0.05 W
  // service later in this file does get one.
  const UsingEnergyContent card = energyRows(watts, 4, std::nullopt, {}, 4.0, RateFormat::watts());
  EXPECT_EQ(idsOf(card), (std::vector<std::string>{"app:user|n:Notes", "app:user|n:Mail"}));
  // 4 W of the Mac minus 3.04 W of all groups, listed or not.
  EXPECT_EQ(card.footnote, "CPU energy only \u00B7 display, GPU and the rest 0.96 W");
  EXPECT_EQ(card.placeholder, std::nullopt);
  EXPECT_EQ(card.valueSuffix, " W");
  EXPECT_EQ(card.unitChip, "W, est.");
}

TEST(PopoverNowEnergyTest, SixAppsAndBusySystemServicesFillFourRows) {
  Watts watts;
  // Apps 1 to 6 draw 1 to 6 W, so the three largest keep rows and the three smallest fold.
  for (int index = 1; index <= 6; ++index) {
    watts.emplace(userApp("App " + std::to_string(index)), index);
  }
  watts.emplace(systemApp("Xorg"), 0.2);
  watts.emplace(systemApp("kthreadd"), 0.1);
  // With 4, the System row takes one slot and leaves three app rows. Apps 1, 2 and 3 fold into
  // Everything else as 1 + 2 + 3 = 6.0 W. With no whole-computer power, the footnote says that
  // power is not measured.
  const UsingEnergyContent card = energyRows(watts, 4, std::nullopt, {}, std::nullopt, RateFormat::watts());
  ASSERT_EQ(idsOf(card), (std::vector<std::string>{"app:user|n:App 6", "app:user|n:App 5", "app:user|n:App 4",
                                                   "system", "everything-else"}));
  // Only the first row gets the top emphasis; Everything else has its own rest emphasis.
  EXPECT_EQ(card.rows[0].emphasis, GroupRowContent::Emphasis::top);
  EXPECT_EQ(card.rows[1].emphasis, GroupRowContent::Emphasis::normal);
  EXPECT_EQ(card.rows[2].emphasis, GroupRowContent::Emphasis::normal);
  EXPECT_EQ(card.rows[0].valueText, "6.0");
  EXPECT_EQ(card.rows[0].accessibilityLabel, "App 6, about 6.0 W");
  EXPECT_EQ(card.rows[0].symbol, "gearshape");

  const GroupRowContent& system = card.rows[3];
  EXPECT_EQ(system.name, "System");
  EXPECT_EQ(system.symbol, "cpu");
  EXPECT_EQ(system.valueText, "0.3");
  // System sums its services, 0.2 + 0.1 = 0.3 W. Its sub-rows list those services by watts, each
  // named with a description before the process name.
  EXPECT_DOUBLE_EQ(*system.watts, 0.3);
  EXPECT_EQ(system.emphasis, GroupRowContent::Emphasis::normal);
  // Accessibility labels keep two significant digits: 6.0 W, 0.30 W here, and 0.050 W below.
  EXPECT_EQ(system.accessibilityLabel, "System services, about 0.30 W");
  EXPECT_EQ(system.meta, "2 services");
  EXPECT_EQ(system.subRows, (std::vector<GroupRowContent::SubRow>{
                                {"system:Xorg", "Screen drawing \u00B7 Xorg", "0.2 W", std::nullopt},
                                {"system:kthreadd", "Linux kernel \u00B7 kthreadd", "0.1 W", std::nullopt},
                            }));

  const GroupRowContent& rest = card.rows[4];
  EXPECT_EQ(rest.name, "Everything else");
  EXPECT_EQ(rest.symbol, "ellipsis");
  EXPECT_EQ(rest.emphasis, GroupRowContent::Emphasis::rest);
  EXPECT_EQ(rest.valueText, "6.0");
  EXPECT_EQ(rest.accessibilityLabel, "Everything else, 3 apps, about 6.0 W");
  EXPECT_EQ(rest.meta, std::nullopt);
  EXPECT_TRUE(rest.subRows.empty());
  EXPECT_EQ(card.footnote, "CPU energy only \u00B7 the computer's own power is not measured here");

  // The app rows never drop below one.
  EXPECT_EQ(idsOf(energyRows(watts, 1, std::nullopt, {}, std::nullopt, RateFormat::watts())),
            (std::vector<std::string>{"app:user|n:App 6", "system", "everything-else"}));
  // With one app there is nothing to fold, so no Everything else row follows System.
  const Watts single{{userApp("Solo"), 1.0}, {systemApp("logd"), 0.05}};
  EXPECT_EQ(idsOf(energyRows(single, 1, std::nullopt, {}, std::nullopt, RateFormat::watts())),
            (std::vector<std::string>{"app:user|n:Solo", "system"}));
  EXPECT_EQ(energyRows(single, 1, std::nullopt, {}, std::nullopt, RateFormat::watts()).rows[1].accessibilityLabel,
            "System services, about 0.050 W");
  // Everything else says "apps" for one app too.
  const Watts two{{userApp("A"), 2.0}, {userApp("B"), 1.0}};
  // With a count of 1, A keeps the only app row and B's 1.0 W alone goes to Everything else.
  EXPECT_EQ(energyRows(two, 1, std::nullopt, {}, std::nullopt, RateFormat::watts()).rows[1].accessibilityLabel,
            "Everything else, 1 apps, about 1.0 W");
}

TEST(PopoverNowEnergyTest, EqualWattsAreOrderedByTheGroupOrder) {
  const Watts watts{{userApp("Beta"), 1.0}, {userApp("Alpha", "org.alpha"), 1.0}, {userApp("Alpha"), 1.0},
                    {userApp("Gamma"), 3.0}};
  // Gamma's 3 W leads. The three 1 W ties keep the group order: Alpha by name before Alpha by
  // bundle id, and both before Beta. A count of 7 gives every group its own row.
  EXPECT_EQ(idsOf(energyRows(watts, 7, std::nullopt, {}, std::nullopt, RateFormat::watts())),
            (std::vector<std::string>{"app:user|n:Gamma", "app:user|n:Alpha", "app:user|b:org.alpha",
                                      "app:user|n:Beta"}));
}

TEST(PopoverNowEnergyTest, SystemRowCountsEveryServiceAndListsFive) {
  Watts watts{{userApp("Mail"), 1.0}};
  for (int index = 0; index < 8; ++index) {
    // Services 0 to 7 draw 0.1 to 0.8 W, so the five listed under System are services 7 down to 3,
    // while the meta still counts all eight.
    watts.emplace(systemApp("service" + std::to_string(index)), 0.1 * (index + 1));
  }
  const UsingEnergyContent card = energyRows(watts, 4, std::nullopt, {}, std::nullopt, RateFormat::watts());
  const GroupRowContent& system = card.rows.at(1);
  EXPECT_EQ(system.meta, "8 services");
  std::vector<std::string> subIds;
  for (const GroupRowContent::SubRow& sub : system.subRows) {
    subIds.push_back(sub.id);
    // These names have no description, so a sub-row's name is its id without the seven-character
    // "system:" prefix.
    EXPECT_EQ(sub.name, sub.id.substr(7));
  }
  EXPECT_EQ(subIds, (std::vector<std::string>{"system:service7", "system:service6", "system:service5",
                                              "system:service4", "system:service3"}));

  const Watts one{{systemApp("packagekitd"), 0.5}};
  // With no apps, the System row is the first row. The 0.2 W whole-computer power is below the 0.5
  // W group sum.
  const UsingEnergyContent single = energyRows(one, 4, std::nullopt, {}, 0.2, RateFormat::watts());
  EXPECT_EQ(single.rows.at(0).meta, "1 service");
  EXPECT_EQ(single.rows.at(0).subRows.at(0).name, "Software updates \u00B7 packagekitd");
  // The Mac's power below the groups' sum: the rest shows 0.
  EXPECT_EQ(single.footnote, "CPU energy only \u00B7 display, GPU and the rest 0.0 W");
}

// Root records the kernel's threads as its own processes: their row is still
// the kernel's, not an app called kthreadd.
TEST(PopoverNowEnergyTest, TheKernelsThreadsRecordedByRootAreTheKernelsRow) {
  // kthreadd recorded as a user app still becomes the Linux kernel row. Editor at 1.0 W ranks
  // above its 0.4 W.
  const Watts watts{{userApp("kthreadd"), 0.4}, {userApp("Editor", "org.example.Editor"), 1.0}};
  const UsingEnergyContent card = energyRows(watts, 4, std::nullopt, {}, std::nullopt, RateFormat::watts());
  const GroupRowContent& kernel = card.rows.at(1);
  EXPECT_EQ(kernel.name, "Linux kernel");
  EXPECT_EQ(kernel.symbol, "cpu");
  EXPECT_EQ(kernel.meta, "kthreadd \u00B7 part of the system");
  EXPECT_EQ(card.rows.at(0).name, "Editor");
  EXPECT_EQ(card.rows.at(0).meta, std::nullopt);
}

TEST(PopoverNowEnergyTest, BatteryRatesAreShownInPercentPerHour) {
  const ProcessGroup app = userApp("Safari", "com.apple.Safari");
  const Watts watts{{app, 2.0}, {systemApp("WindowServer"), 1.0}};
  // RateFormat(50.0) turns watts into percent of a 50 Wh battery per hour: Safari's 2 W becomes
  // 4.0 %/h and WindowServer's 1 W becomes 2.0 %/h.
  const RateFormat percent(50.0);
  const UsingEnergyContent card = energyRows(watts, 4, std::nullopt, {}, 4.0, percent);
  EXPECT_EQ(card.unitChip, "%/h, est.");
  EXPECT_EQ(card.valueSuffix, "%/h");
  EXPECT_EQ(card.rows[0].valueText, "4.0");
  // The row keeps its raw watts next to the converted text.
  EXPECT_EQ(card.rows[0].watts, 2.0);
  EXPECT_EQ(card.rows[0].accessibilityLabel, "Safari, about 4.0 percent of the battery per hour");
  EXPECT_EQ(card.rows[0].bundleID, "com.apple.Safari");
  EXPECT_EQ(card.rows[0].symbol, "app");
  EXPECT_EQ(card.rows[1].subRows[0].value, "2.0%/h");
  // The rest is 4.0 − 3.0 = 1 W, which is 2.0 %/h of 50 Wh.
  EXPECT_EQ(card.footnote, "CPU energy only \u00B7 display, GPU and the rest 2.0%/h");
}

TEST(PopoverNowEnergyTest, RowsCompareWithTheUsualLevel) {
  const ProcessGroup busy = userApp("Xcode", "com.apple.dt.Xcode");
  const ProcessGroup idle = userApp("Music");
  const ProcessGroup usual = userApp("Mail");
  UsualBaseline baseline;
  baseline.label = "Fridays at 12:00";
  baseline.wattsByApp = {{busy, 1.0}, {usual, 2.0}};
  const Watts watts{{busy, 3.0}, {idle, 2.0}, {usual, 1.5}};
  // Xcode draws 3.0 W against a usual 1.0 W, giving 3× usual. Music has no usual level, so it is
  // usually idle. Mail's 1.5 W, under its usual 2.0 W, gets no chip.
  const UsingEnergyContent card = energyRows(watts, 4, baseline, {}, std::nullopt, RateFormat::watts());
  ASSERT_EQ(card.rows.size(), 3u);
  EXPECT_EQ(card.rows[0].chip, "3\u00D7 usual");
  EXPECT_EQ(card.rows[0].usualWatts, 1.0);
  EXPECT_EQ(card.rows[0].accessibilityLabel, "Xcode, about 3.0 W, 3\u00D7 usual");
  EXPECT_EQ(card.rows[1].chip, "Usually idle");
  EXPECT_EQ(card.rows[1].usualWatts, std::nullopt);
  EXPECT_EQ(card.rows[2].chip, std::nullopt);
  EXPECT_EQ(card.rows[2].usualWatts, std::nullopt);
  // A shown usual level counts toward the sparklines' scale; Mail's 2 W is
  // not shown.
  EXPECT_EQ(card.sparklineScale, 1.0);
  baseline.wattsByApp[busy] = 2.5;
  const UsingEnergyContent scaled = energyRows({{busy, 9.0}}, 4, baseline, {}, std::nullopt, RateFormat::watts());
  // 9 / 2.5 = 3.6 is shown rounded as 4× usual, and the scale follows the shown usual level of 2.5
  // W.
  EXPECT_EQ(scaled.rows[0].chip, "4\u00D7 usual");
  EXPECT_EQ(scaled.sparklineScale, 2.5);
}

TEST(PopoverNowEnergyTest, AveragesAndSparklinesComeFromTheRecentPoints) {
  const ProcessGroup mail = userApp("Mail");
  const ProcessGroup part = userApp("Part-time");
  const ProcessGroup server = systemApp("WindowServer");
  std::vector<LiveHistoryPoint> history;
  // Forty points, two seconds apart, end at −2 s. Mail alternates 2 and 3 W, Part-time draws 4 W
  // only in even points, and only the first 20 points carry 10 W for the whole computer.
  for (int index = 0; index < 40; ++index) {
    Watts watts{{mail, 2.0 + index % 2}, {server, 0.5}};
    if (index % 2 == 0) {
      watts.emplace(part, 4.0);
    }
    history.push_back(livePoint(after(2.0 * index - 80), index < 20 ? std::optional(10.0) : std::nullopt, watts));
  }
  const Inputs inputs{.frame = frameAt(after(-2)), .history = history, .now = after(0)};
  const UsingEnergyContent card = energy(inputs, 4);
  ASSERT_EQ(idsOf(card), (std::vector<std::string>{"app:user|n:Mail", "app:user|n:Part-time", "system"}));
  // Mail averages (2 + 3) / 2 = 2.5 W. Adding Part-time's 2.0 W and WindowServer's 0.5 W gives 5 W
  // for the groups, so the footnote's rest is 10 − 5 = 5.0 W.
  EXPECT_DOUBLE_EQ(*card.rows[0].watts, 2.5);
  // In half the points: half its watts.
  EXPECT_DOUBLE_EQ(*card.rows[1].watts, 2.0);
  // The Mac's power over the points that have it: 10 W.
  EXPECT_EQ(card.footnote, "CPU energy only \u00B7 display, GPU and the rest 5.0 W");
  // 40 points in 30 slots: chunks of 2, 20 slots.
  EXPECT_EQ(card.rows[0].sparkline, std::vector<double>(20, 2.5));
  // Each two-point chunk holds one even and one odd point, so every slot equals the group's
  // average.
  EXPECT_EQ(card.rows[1].sparkline, std::vector<double>(20, 2.0));
  EXPECT_EQ(card.rows[2].sparkline, std::vector<double>(20, 0.5));
  // With no baseline, the scale is 2.5, the highest value in the shown sparklines, which is
  // Mail's.
  EXPECT_DOUBLE_EQ(card.sparklineScale, 2.5);
  // The same as the sparkline of those groups over those points.
  const LivePoints points = NowSeries::references(history);
  // Summing the groups per slot gives 2.5 + 2.0 = 4.5. A group missing from every point yields
  // zeros over the same 20 slots.
  EXPECT_EQ(sparkline({mail, part}, points), std::vector<double>(20, 4.5));
  EXPECT_EQ(sparkline({userApp("Absent")}, points), std::vector<double>(20, 0.0));
}

TEST(PopoverNowEnergyTest, SlotsAverageFromTheNewestEnd) {
  std::vector<double> values(150);
  std::iota(values.begin(), values.end(), 0.0);
  // 150 values in at most 30 slots take chunks of 5. The oldest slot averages 0 to 4, giving 2;
  // the newest averages 145 to 149, giving 147.
  const std::vector<double> thirty = slotMeans(values, 30);
  ASSERT_EQ(thirty.size(), 30u);
  EXPECT_DOUBLE_EQ(thirty.front(), 2.0);
  EXPECT_DOUBLE_EQ(thirty.back(), 147.0);

  std::vector<double> odd(31);
  std::iota(odd.begin(), odd.end(), 1.0);
  // 31 values exceed 30 slots, so chunks are 2, cut from the newest end: (30 + 31) / 2 = 30.5
  // last, (2 + 3) / 2 = 2.5 second, and 16 slots in all.
  const std::vector<double> sixteen = slotMeans(odd, 30);
  ASSERT_EQ(sixteen.size(), 16u);
  // The oldest slot holds what is left: one value.
  EXPECT_DOUBLE_EQ(sixteen[0], 1.0);
  EXPECT_DOUBLE_EQ(sixteen[1], 2.5);
  EXPECT_DOUBLE_EQ(sixteen[15], 30.5);

  const std::vector<double> few{1, 2, 3};
  // Input that already fits comes back unchanged. So does any input when the slot count is zero or
  // negative, and empty input stays empty.
  EXPECT_EQ(slotMeans(few, 30), few);
  EXPECT_EQ(slotMeans(values, 0), values);
  EXPECT_EQ(slotMeans(values, -3), values);
  EXPECT_TRUE(slotMeans({}, 30).empty());
}

}  // namespace popover_now_energy_test
