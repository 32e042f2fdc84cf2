/*
 * Tests the now section's screen as made by SectionHosts: the standard registration installs it,
 * it draws the model's now content and default range, its range, metric, selection and
 * range-selection bindings write into the fixture's nowHistory, back-to-live clears the
 * selections, and happening actions open a finding or hand a prompt to an agent. The fixture
 * registers a now host whose callback returns handOff at call time, so a test can set, replace or
 * drop the hand-off after the screen exists.
 */
#include "app/shell/NowHost.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/SectionHostActions.h"
#include "app/shell/SectionHosts.h"
#include "app/shell/StandardScreens.h"
#include "design/Buttons.h"
#include "desktop/AppWorkspace.h"
#include "screens/HappeningCard.h"
#include "screens/NowEnergyCard.h"
#include "screens/NowHeroCard.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/ui/AppModelFixture.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/foundations/services/Pasteboard.h"

namespace now_host_test {

using namespace app_model_testing;

// No agent is installed, so a hand-off copies its prompt.
using shell_testing::FakePasteboard;
using shell_testing::FakeWorkspace;

class NowHostTest : public AppModelTest {
 protected:
  ~NowHostTest() override {
    // The screen goes first, then the now registration is removed so later tests see none.
    screen.reset();
    SectionHosts::registerScreen(AppSection::now, nullptr);
  }

  NowScreen& open() {
    make();
    // The lambda reads handOff on each call, not once, so it sees later assignments and a reset.
    SectionHosts::registerNowHost([this] { return handOff.get(); });
    // SectionHosts::make returns a widget; the cast is null if it is not a NowScreen, which the
    // check below reports.
    screen.reset(qobject_cast<NowScreen*>(SectionHosts::make(AppSection::now, *model)));
    EXPECT_NE(screen, nullptr);
    screen->resize(1000, 900);
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    turn();
    // Draining the journal here leaves entriesStartingWith only the test's own entries.
    take();
    return *screen;
  }

  std::vector<std::string> entriesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    // Each call drains the journal through take(), so two calls in a row never return the same
    // entry.
    for (const std::string& entry : take()) {
      if (entry.starts_with(prefix)) {
        found.push_back(entry);
      }
    }
    return found;
  }

  // Shared with the hand-off so the test can read what it copied.
  std::shared_ptr<FakePasteboard> clipboard = std::make_shared<FakePasteboard>();
  std::unique_ptr<AgentHandOff> handOff;
  std::unique_ptr<NowScreen> screen;
};

TEST_F(NowHostTest, TheStandardScreensRegisterNow) {
  SectionHosts::registerStandardScreens();
  EXPECT_TRUE(SectionHosts::hasScreen(AppSection::now));
  for (const AppSection section : AppSections::all) {
    // Clears every registration so other tests start from placeholders.
    SectionHosts::registerScreen(section, nullptr);
  }
}

TEST_F(NowHostTest, TheScreenDrawsTheModelsContent) {
  open();
  EXPECT_EQ(screen->fields().content, model->nowWindowContent());
  EXPECT_FALSE(screen->fields().previewHover);
  ASSERT_TRUE(screen->fields().range && screen->fields().selection && screen->fields().metric &&
              screen->fields().rangeSelection);
  EXPECT_EQ(screen->fields().range->get(), NowRange::sixHours);
  // sixHours is the default range and sits at index 1 of the hero card's range control.
  EXPECT_EQ(screen->heroCard()->rangeControl()->selectedIndex(), std::optional(1));
}

TEST_F(NowHostTest, TheBindingsWriteThroughTheModels) {
  open();
  // A new range is stored and loaded once; the same range does nothing.
  screen->fields().range->set(NowRange::sixHours);
  turn();
  EXPECT_TRUE(entriesStartingWith("now history load").empty());

  screen->fields().metric->set(NowChartMetric::gpu);
  // The metric writes through at once: nowHistory and the journal change with no turn().
  EXPECT_EQ(nowHistory->metric, NowChartMetric::gpu);
  EXPECT_EQ(entriesStartingWith("now metric"), (std::vector<std::string>{"now metric gpu"}));

  // One minute before kStart.
  const Date picked = dateFromUnixSeconds(double(kStart) - 60);
  screen->fields().selection->set(picked);
  EXPECT_EQ(nowHistory->selected, picked);
  EXPECT_EQ(screen->fields().selection->get(), picked);
  screen->fields().rangeSelection->set(ClosedDateRange{picked, dateFromUnixSeconds(double(kStart))});
  // A stretched range replaces the single moment: once stretch is set, the selection binding reads
  // empty.
  EXPECT_TRUE(nowHistory->stretch);
  EXPECT_EQ(screen->fields().rangeSelection->get(), nowHistory->stretch);
  EXPECT_FALSE(screen->fields().selection->get());
}

TEST_F(NowHostTest, AChangeOfTheContentRedrawsAndBackToLiveClearsTheModelsSelections) {
  open();
  EXPECT_EQ(screen->energyCard()->backToLiveButton(), nullptr);
  // The selection is set on nowHistory directly and windowChanged() raised by hand; only after the
  // turn does the screen show the moment and the back-to-live button.
  nowHistory->selected = dateFromUnixSeconds(double(kStart) - 60);
  nowHistory->windowChanged();
  turn();
  EXPECT_TRUE(screen->isShowingMoment());
  ASSERT_NE(screen->energyCard()->backToLiveButton(), nullptr);
  take();

  QTest::mouseClick(screen->energyCard()->backToLiveButton(), Qt::LeftButton);
  turn();
  // One click clears both the single selection and the range.
  EXPECT_EQ(entriesStartingWith("now select"),
            (std::vector<std::string>{"now select none with 0 live points", "now select range none"}));
  EXPECT_FALSE(screen->isShowingMoment());
}

TEST_F(NowHostTest, HappeningActionsOpenTheFindingOrHandItToTheAgent) {
  open();
  auto workspace = std::make_shared<FakeWorkspace>();
  // Created after the screen; the host lambda picks it up on the next action.
  handOff = std::make_unique<AgentHandOff>(workspace, clipboard, defaults);

  // No agent is installed: the prompt is copied, and the screen is told why.
  EXPECT_EQ(screen->fields().actions.analyze("f7"), "No agent found: prompt copied");
  EXPECT_EQ(clipboard->texts, (std::vector<std::string>{"prompt about f7"}));
  EXPECT_EQ(model->section(), AppSection::now);

  screen->fields().actions.openFinding("f7");
  EXPECT_EQ(model->section(), AppSection::findings);
  EXPECT_EQ(entriesStartingWith("open finding"), (std::vector<std::string>{"open finding f7"}));

  // An installed agent takes the prompt; one whose link cannot carry it gets
  // its app opened, and the prompt is copied.
  workspace->install(AgentHarness::codex);
  handOff->detect();
  // With an installed agent that takes links, analyze reports nothing and copies nothing more.
  EXPECT_EQ(screen->fields().actions.analyze("f7"), std::nullopt);
  EXPECT_EQ(clipboard->texts.size(), 1u);
  workspace->linksOpen = false;
  EXPECT_EQ(screen->fields().actions.analyze("f7"), "Prompt copied");
  EXPECT_EQ(clipboard->texts.size(), 2u);

  // Without a hand-off nothing is copied or opened.
  handOff.reset();
  // After the reset the host callback yields null, so analyze returns no message.
  EXPECT_EQ(screen->fields().actions.analyze("f8"), std::nullopt);
  EXPECT_EQ(clipboard->texts.size(), 2u);
}

}  // namespace now_host_test
