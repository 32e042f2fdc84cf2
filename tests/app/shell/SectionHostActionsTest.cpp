#include "app/shell/SectionHostActions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/AppModelFixture.h"

namespace section_host_actions_test {

using namespace app_model_testing;

class SectionHostActionsTest : public AppModelTest {};

TEST_F(SectionHostActionsTest, OpenFindingShowsFindingsThenSelectsTheFinding) {
  for (const AppSection from : {AppSection::now, AppSection::timeline, AppSection::week}) {
    make();
    model->setSection(from);
    take();
    std::vector<std::string> order;
    QObject::connect(model.get(), &AppModel::sectionChanged, [&] { order.push_back("section " + std::string(toString(model->section()))); });
    SectionHostActions::openFinding(*model, "f1");
    for (const std::string& entry : take()) {
      order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"section findings", "open finding f1"})) << toString(from);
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
