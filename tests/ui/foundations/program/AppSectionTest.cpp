/*
 * Checks that the five app sections keep a fixed picker order, each with the raw text, title,
 * symbol name and shortcut digit listed, and that text maps to sections or to settings.
 * parseAppSection accepts only the exact lowercase raw value. AppDestination::fromLinkName ignores
 * letter case, knows settings and sends "today" to the timeline. Text with extra characters, such
 * as a trailing slash or a leading space, maps to neither.
 */
#include <gtest/gtest.h>

#include "ui/foundations/program/AppDestination.h"
#include "ui/foundations/program/AppSection.h"

namespace app_section_test {

TEST(AppSectionTest, SectionsCarryTheirRawValuesTitlesSymbolsAndDigitsInPickerOrder) {
  struct Row {
    AppSection section;
    const char* raw;
    const char* title;
    const char* symbol;
    const char* digit;
  };
  // Row order is the picker order, and each digit is the row's 1-based position: timeline is
  // second, so its key is "2".
  const Row rows[] = {
      {AppSection::now, "now", "Now", "gauge.with.dots.needle.33percent", "1"},
      {AppSection::timeline, "timeline", "Timeline", "chart.xyaxis.line", "2"},
      {AppSection::consumers, "consumers", "Consumers", "list.bullet", "3"},
      {AppSection::findings, "findings", "Findings", "exclamationmark.magnifyingglass", "4"},
      {AppSection::week, "week", "Week", "calendar", "5"},
  };
  // ASSERT rather than EXPECT: if the sizes differed, the loop below would index AppSections::all
  // out of range.
  ASSERT_EQ(AppSections::all.size(), std::size(rows));
  for (size_t index = 0; index < std::size(rows); ++index) {
    const Row& row = rows[index];
    EXPECT_EQ(AppSections::all[index], row.section);
    EXPECT_EQ(toString(row.section), row.raw);
    EXPECT_EQ(AppSections::title(row.section), row.title);
    EXPECT_EQ(AppSections::systemImage(row.section), row.symbol);
    EXPECT_EQ(AppSections::shortcutKey(row.section), row.digit);
    // Parsing the raw text back must give the same section, so toString and parseAppSection
    // round-trip.
    EXPECT_EQ(parseAppSection(row.raw), row.section);
  }
}

TEST(AppSectionTest, RawValuesAndLinkNamesLeadToSectionsOrSettings) {
  struct Case {
    const char* text;
    std::optional<AppSection> section;             // parseAppSection: exact raw value
    std::optional<AppDestination> destination;     // a link's name, any letter case
  };
  const auto to = [](AppSection section) { return AppDestination::section(section); };
  // "today" and "TODAY" reach the timeline although no raw value is "today". "Now" and "Week" show
  // that case is ignored only for link names.
  const Case cases[] = {
      {"now", AppSection::now, to(AppSection::now)},
      {"Now", std::nullopt, to(AppSection::now)},
      {"week", AppSection::week, to(AppSection::week)},
      {"Week", std::nullopt, to(AppSection::week)},
      {"Settings", std::nullopt, AppDestination::settings()},
      {"settings", std::nullopt, AppDestination::settings()},
      {"TODAY", std::nullopt, to(AppSection::timeline)},
      {"today", std::nullopt, to(AppSection::timeline)},
      {"FINDINGS", std::nullopt, to(AppSection::findings)},
      {"now/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" now", std::nullopt, std::nullopt},
      {"battery", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseAppSection(c.text), c.section) << c.text;
    EXPECT_EQ(AppDestination::fromLinkName(c.text), c.destination) << c.text;
  }
  // Settings is a destination without a section; two destinations are equal only when they name
  // the same section.
  EXPECT_TRUE(AppDestination::settings().isSettings());
  EXPECT_EQ(AppDestination::settings().appSection(), std::nullopt);
  EXPECT_EQ(to(AppSection::week).appSection(), AppSection::week);
  EXPECT_NE(to(AppSection::week), to(AppSection::now));
}

}  // namespace app_section_test
