/*
 * Checks movedSelection, which takes the current id, a signed step and an id list, and returns the
 * id the step lands on. Moves stop at either end instead of wrapping. One table of cases runs in a
 * single loop, and each failure message names the start, the step and the list size.
 */
#include "screens/MovedSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moved_selection_test {

using Id = std::string;

struct Case {
  std::vector<Id> ids;
  std::optional<Id> from;
  int step;
  std::optional<Id> expected;
};

TEST(MovedSelectionTest, MovesWithinTheListWithoutWrapping) {
  const std::vector<Id> abc{"a", "b", "c"};
  // A missing or unknown start enters at the first id for a zero or positive step and at the last
  // id for a negative one. A repeated id moves from its first occurrence, so "a" +1 gives "b" and
  // "a" -1 stays on "a".
  const std::vector<Case> cases{
      {abc, "b", +1, "c"},          {abc, "c", +1, "c"},          {abc, "a", -1, "a"},
      {abc, std::nullopt, +1, "a"}, {abc, std::nullopt, -1, "c"}, {abc, "x", +1, "a"},
      {abc, "x", -1, "c"},          {{}, std::nullopt, +1, std::nullopt}, {{}, "a", -1, std::nullopt},
      {abc, "b", 0, "b"},           {abc, std::nullopt, 0, "a"},  {abc, "a", +5, "c"},
      {abc, "c", -7, "a"},          {{"a", "b", "a", "c"}, "a", +1, "b"},
      {{"a", "b", "a", "c"}, "a", -1, "a"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(movedSelection<Id>(test.from, test.step, test.ids), test.expected)
        << "from " << test.from.value_or("none") << " by " << test.step << " over " << test.ids.size() << " ids";
  }
}

}  // namespace moved_selection_test
