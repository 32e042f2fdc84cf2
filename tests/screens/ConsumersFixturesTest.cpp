/*
 * Pins the sample content from Fixtures::consumers: the scope labels, the single column, and six
 * rows. Each row's bar fraction is its minutes divided by the first row's 212, and only that first
 * row leads.
 */
#include "screens/fixtures/ConsumersFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace consumers_fixtures_test {

TEST(ConsumersFixturesTest, ScopesColumnAndSummary) {
  const ConsumersContent content = Fixtures::consumers();
  std::vector<std::string> labels;
  // Every scope item must be enabled, and the labels carry their counts except All.
  for (const ConsumersContent::ScopeItem& item : content.scopes) {
    labels.push_back(item.label);
    EXPECT_TRUE(item.isEnabled);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"All", "Apps 31", "System 64"}));
  EXPECT_EQ(content.columns, std::vector<std::string>{"CPU, min"});
  EXPECT_EQ(content.emptyLine, std::nullopt);
  EXPECT_TRUE(content.notes.empty());
}

TEST(ConsumersFixturesTest, RowsFollowTheBarRuleAgainst212) {
  const ConsumersContent content = Fixtures::consumers();
  // Example: the second row's fraction is 41.5 / 212, about 0.196. The first row's is exactly 1.
  const std::vector<double> minutes{212, 41.5, 20.4, 15.6, 14.4, 9.6};
  const std::vector<std::string> values{"212", "41.5", "20.4", "15.6", "14.4", "9.6"};
  ASSERT_EQ(content.rows.size(), 6u);
  for (size_t index = 0; index < content.rows.size(); ++index) {
    const ConsumerRow& row = content.rows[index];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value, values[index]);
    EXPECT_DOUBLE_EQ(row.fraction, minutes[index] / 212);
    EXPECT_EQ(row.isLeader, index == 0);
    EXPECT_EQ(row.secondaryValue, std::nullopt);
    EXPECT_EQ(row.accessibilityLabel, row.name);
    // Only the kernel explains itself, and only Builder lists processes.
    EXPECT_EQ(row.explanation.has_value(), row.id == "k");
    // Only the row with id "x" has processes and only "k" has an explanation. So the rows[0] and
    // rows[3] checks below also require those rows to be x and k.
    EXPECT_EQ(!row.processes.empty(), row.id == "x");
  }
  EXPECT_EQ(content.rows[4].name, "Text Editor");
  EXPECT_EQ(content.rows[4].bundleID, "org.gnome.TextEditor");
  EXPECT_EQ(content.rows[3].name, "Linux kernel");
  // The second sub-row of the first row, holding the pid, name and value strings with no fourth
  // field.
  EXPECT_EQ(content.rows[0].processes[1], (GroupRowContent::SubRow{"2", "gnome-builder", "41.2", std::nullopt}));
  EXPECT_TRUE(content.rows[3].explanation->ends_with("Part of the system · can't be quit."));
}

}  // namespace consumers_fixtures_test
