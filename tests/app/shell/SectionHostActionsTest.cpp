#include "app/shell/SectionHostActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/AppModelFixture.h"

namespace section_host_actions_test {

using namespace app_model_testing;

class SectionHostActionsTest : public AppModelTest {};

// The finding is asked for before the section changes, so that the Findings
// section coming on screen finds it waiting and picks no finding of its own.
TEST_F(SectionHostActionsTest, OpenFindingAsksForTheFindingThenShowsFindings) {
  for (const AppSection from : {AppSection::now, AppSection::timeline, AppSection::week}) {
    make();
    model->setSection(from);
    take();
    std::vector<std::string> order;
    // What the model was asked before the section changed comes first.
    QObject::connect(model.get(), &AppModel::sectionChanged, [&] {
      for (const std::string& entry : take()) {
        order.push_back(entry);
      }
      order.push_back("section " + std::string(toString(model->section())));
    });
    SectionHostActions::openFinding(*model, "f1");
    for (const std::string& entry : take()) {
      order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"open finding f1", "section findings"})) << toString(from);
    releaseEverything();
    model.reset();
  }
}

TEST_F(SectionHostActionsTest, ANewNowRangeLoadsOnceAndTheSameRangeNothing) {
  make();
  nowHistory->window = NowRange::sixHours;
  model->setWindowVisible(true);
  turn();
  take();
  SectionHostActions::setNowRange(*model, NowRange::sixHours);
  turn();
  EXPECT_TRUE(take().empty());

  SectionHostActions::setNowRange(*model, NowRange::twelveHours);
  turn();
  int loads = 0;
  for (const std::string& entry : take()) {
    loads += entry.starts_with("now history load") ? 1 : 0;
  }
  EXPECT_EQ(loads, 1);
}

}  // namespace section_host_actions_test
