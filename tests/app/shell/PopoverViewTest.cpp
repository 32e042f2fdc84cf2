/*
 * Tests the status item's popover through a StatusItemController built on a FakeStatusItemBackend
 * placed at a chosen icon rectangle, with the controller's open-window and open-settings callbacks
 * recorded in calls. The checks cover how often tab and range changes load history, the analyze
 * title with and without an agent and its 1.5-second reset, what each action closes and calls, how
 * often agents are detected, and where the popover sits on the screen. useContentOfHeight swaps in
 * content hooks whose widget height depends on the arguments; each test that sets hooks clears
 * them at its end so later tests get the default content.
 */
#include "app/shell/PopoverView.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>

#include <gtest/gtest.h>

#include "app/shell/StatusItemController.h"
#include "tests/app/shell/ShellFixture.h"

namespace popover_view_test {

using namespace shell_testing;

// Plain content as tall as `heightOf` says for the arguments; with `weighs`
// the popover can weigh the tabs it does not show.
void useContentOfHeight(const std::function<int(const PopoverView::Arguments&)>& heightOf, bool weighs = false) {
  // The first hook makes the content, the second resizes it when the arguments change, and the
  // third, given only with weighs, lets the popover measure tabs it does not show; all keep a
  // width of 352.
  PopoverView::setContentHooks({[heightOf](const PopoverView::Arguments& arguments) {
                                  auto* content = new QWidget;
                                  content->setFixedSize(352, heightOf(arguments));
                                  return content;
                                },
                                [heightOf](QWidget* content, const PopoverView::Arguments& arguments) {
                                  content->setFixedSize(352, heightOf(arguments));
                                },
                                weighs ? std::function<int(const PopoverView::Arguments&)>(heightOf) : nullptr});
}

class PopoverViewTest : public ShellTest {
 protected:
  ~PopoverViewTest() override {
    // The controller is dropped before the base fixture's model and services.
    controller.reset();
  }

  // The popover of a status item, its openers recording.
  PopoverView& open(QRect icon = QRect()) {
    make({}, (dir / "d/quillmere.sqlite").string());
    auto fake = std::make_unique<FakeStatusItemBackend>();
    // The rectangle the backend reports for the icon; an empty QRect by default.
    fake->place = icon;
    backend = fake.get();
    controller = std::make_unique<StatusItemController>(*model, std::move(fake), services);
    controller->openWindow = [this] { calls.push_back("open window"); };
    controller->openSettings = [this] { calls.push_back("open settings"); };
    // One toggle shows the popover, so open() returns it already shown.
    controller->togglePopover();
    turn();
    return controller->popover();
  }

  FakeStatusItemBackend* backend = nullptr;
  std::unique_ptr<StatusItemController> controller;
};

TEST_F(PopoverViewTest, ATabChangeShowsThatTabsContentWithOneLoad) {
  PopoverView& popover = open();
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  PopoverHistoryData battery;
  popoverHistory->battery = battery;
  turn();
  take();

  // Setting the tab through this copy still reaches the popover, as the re-read arguments show
  // battery.
  PopoverView::Arguments arguments = popover.arguments();
  EXPECT_EQ(arguments.tab.get(), PopoverTab::now);
  EXPECT_FALSE(arguments.history.has_value());
  arguments.tab.set(PopoverTab::battery);
  turn();
  // Exactly one history load, at the sample time the status refresh set.
  EXPECT_EQ(take(), (Journal{"popover history load sample " + std::to_string(kStart)}));
  arguments = popover.arguments();
  EXPECT_EQ(arguments.tab.get(), PopoverTab::battery);
  ASSERT_TRUE(arguments.history.has_value());
  EXPECT_EQ(*arguments.history, model->popoverHistoryContent(PopoverTab::battery));

  // Choosing the shown tab again loads nothing; back to Now shows no history.
  arguments.tab.set(PopoverTab::battery);
  arguments.tab.set(PopoverTab::now);
  turn();
  EXPECT_EQ(take().size(), 1u);
  EXPECT_FALSE(popover.arguments().history.has_value());
  EXPECT_EQ(popover.arguments().now, model->popoverNowContent());
}

TEST_F(PopoverViewTest, ARangeChangeLoadsThatRangeOnce) {
  PopoverView& popover = open();
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  turn();
  take();
  // Setting the same range a second time writes nothing to the journal.
  popover.arguments().nowRange.set(NowRange::sixHours);
  turn();
  EXPECT_EQ(nowHistory->popover, NowRange::sixHours);
  EXPECT_EQ(take(), (Journal{"now history load 6h sample " + std::to_string(kStart)}));
  popover.arguments().nowRange.set(NowRange::sixHours);
  turn();
  EXPECT_TRUE(take().empty());
}

TEST_F(PopoverViewTest, AnalyzeWithoutAnAgentCopiesThePromptAndSaysSoForOneAndAHalfSeconds) {
  PopoverView& popover = open();
  EXPECT_EQ(popover.arguments().analyzeTitle, "Analyze with agent");
  popover.arguments().actions.analyze();
  EXPECT_EQ(pasteboard->texts, (std::vector<std::string>{model->agentPrompt()}));
  EXPECT_EQ(popover.arguments().analyzeTitle, "No agent found: prompt copied");

  // 1499 ms keep the copied message; the next millisecond reaches 1500 ms and restores the default
  // title, with the popover still shown.
  clock->advance(std::chrono::milliseconds(1499));
  turn();
  EXPECT_EQ(popover.arguments().analyzeTitle, "No agent found: prompt copied");
  clock->advance(std::chrono::milliseconds(1));
  turn();
  EXPECT_EQ(popover.arguments().analyzeTitle, "Analyze with agent");
  EXPECT_TRUE(controller->isPopoverShown());
}

// An agent whose link cannot carry the prompt gets its app opened; the
// prompt is copied, and the button says only that.
TEST_F(PopoverViewTest, AnAgentThatCannotTakeThePromptLeavesItCopied) {
  installCodex();
  // The installed agent's link cannot carry the prompt, so it is copied instead.
  workspace->linksOpen = false;
  PopoverView& popover = open();
  popover.arguments().actions.analyze();
  EXPECT_EQ(pasteboard->texts, (std::vector<std::string>{model->agentPrompt()}));
  EXPECT_EQ(popover.arguments().analyzeTitle, "Prompt copied");
}

TEST_F(PopoverViewTest, AnalyzeWithAnAgentOpensItAndKeepsTheTitle) {
  installCodex();
  PopoverView& popover = open();
  ASSERT_EQ(agents.installed(), (std::vector<AgentHarness>{AgentHarness::codex}));
  popover.arguments().actions.analyze();
  ASSERT_EQ(workspace->openedURLs.size(), 1u);
  EXPECT_TRUE(workspace->openedURLs[0].starts_with("codex://"));
  EXPECT_TRUE(pasteboard->texts.empty());
  EXPECT_EQ(popover.arguments().analyzeTitle, "Analyze with agent");
  EXPECT_TRUE(controller->isPopoverShown());
}

TEST_F(PopoverViewTest, ChoosingAFindingClosesThePopoverAndOpensTheWindowOnIt) {
  PopoverView& popover = open();
  take();
  popover.arguments().actions.openFinding("f-12");
  turn();
  EXPECT_FALSE(controller->isPopoverShown());
  EXPECT_EQ(model->section(), AppSection::findings);
  EXPECT_EQ(take(), (Journal{"open finding f-12"}));
  // calls is not cleared after open(), so it starts with the entry the opening recorded; the
  // window opens and is activated after the popover closes.
  EXPECT_EQ(calls, (std::vector<std::string>{"probe updates", "open window", "activate"}));
}

TEST_F(PopoverViewTest, TheOtherActionsCloseThePopoverFirst) {
  struct Case {
    const char* name;
    std::function<void(const PopoverView::Actions&)> act;
    std::vector<std::string> calls;
    bool closes;
  };
  // Each case names the action, the calls it must record, and whether the popover must end hidden;
  // quit leaves it shown.
  const std::vector<Case> cases = {
      {"details", [](const PopoverView::Actions& a) { a.openDetails(); }, {"open window", "activate"}, true},
      {"settings", [](const PopoverView::Actions& a) { a.openSettings(); }, {"open settings", "activate"}, true},
      {"updates", [](const PopoverView::Actions& a) { a.checkForUpdates(); }, {"check for updates"}, true},
      {"quit", [](const PopoverView::Actions& a) { a.quit(); }, {"quit"}, false},
  };
  PopoverView& popover = open();
  for (const Case& c : cases) {
    // Moving to week before each action lets the details case show that it switches the model to
    // now.
    model->setSection(AppSection::week);
    // Reopens only when the previous case closed it, since a toggle would otherwise hide it.
    if (!controller->isPopoverShown()) {
      controller->togglePopover();
    }
    calls.clear();
    c.act(popover.arguments().actions);
    turn();
    EXPECT_EQ(calls, c.calls) << c.name;
    EXPECT_EQ(controller->isPopoverShown(), !c.closes) << c.name;
    if (std::string(c.name) == "details") {
      EXPECT_EQ(model->section(), AppSection::now);
    }
  }
}

TEST_F(PopoverViewTest, AgentsAreDetectedAtMostOnceEveryFiveMinutesOfOpenings) {
  open();
  EXPECT_EQ(linesStartingWith("agents: "), 1u);
  // Each pair of toggles closes and reopens: 299 seconds after the first detection nothing is
  // detected again, while at 300 seconds it is.
  controller->togglePopover();
  clock->advance(std::chrono::seconds(299));
  controller->togglePopover();
  turn();
  EXPECT_EQ(linesStartingWith("agents: "), 1u);
  controller->togglePopover();
  clock->advance(std::chrono::seconds(1));
  controller->togglePopover();
  turn();
  EXPECT_EQ(linesStartingWith("agents: "), 2u);
}

// The offscreen platform's screen is 800 × 600: smaller than a tall tab.
TEST_F(PopoverViewTest, AfterATabChangeThePopoverStaysOnTheScreenAndOffTheIcon) {
  // Content as tall as its tab says: 400 on Now, 900 on Battery.
  const auto heightOf = [](const PopoverView::Arguments& arguments) {
    return arguments.tab.get() == PopoverTab::now ? 400 : 900;
  };
  useContentOfHeight(heightOf);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Icons 24 pixels square at the top-right and bottom-right of the available area; bottom() is
  // inclusive, so a top at bottom() - 23 ends the icon on the last row.
  const QRect topIcon(available.right() - 30, available.top(), 24, 24);
  const QRect bottomIcon(available.right() - 30, available.bottom() - 23, 24, 24);
  for (const QRect& icon : {topIcon, bottomIcon}) {
    PopoverView& popover = open(icon);
    ASSERT_TRUE(popover.isVisible());
    const QRect before = popover.geometry();
    EXPECT_EQ(before.height(), 400);
    popover.arguments().tab.set(PopoverTab::battery);
    turn();
    turn();
    const QRect after = popover.geometry();
    EXPECT_TRUE(available.contains(after)) << after.x() << "," << after.y() << " " << after.width() << "×"
                                            << after.height();
    EXPECT_FALSE(after.intersects(icon));
    // Growth is checked, not the 900 height, which cannot fit inside the available area.
    EXPECT_GT(after.height(), before.height());
    // The edge at the icon stays; the popover grew toward the free side.
    if (icon == topIcon) {
      EXPECT_EQ(after.top(), before.top());
    } else {
      EXPECT_EQ(after.bottom(), before.bottom());
    }
    controller->closePopover();
    // A fresh controller is built on the next pass at the other icon.
    controller.reset();
  }
  // Empty hooks bring back the default content for later tests.
  PopoverView::setContentHooks({});
}

// Live readings that add and drop a row of the Now tab, and a change of tab,
// do not move the popover's tabs up and down under a tray at the bottom: it
// keeps one height while it stays open, the tallest it has had.
TEST_F(PopoverViewTest, OpenThePopoverKeepsOneHeightForAllItsTabs) {
  // Captured by reference, so reading() changes the Now tab's height between layouts.
  int nowHeight = 400;
  const auto heightOf = [&](const PopoverView::Arguments& arguments) {
    return arguments.tab.get() == PopoverTab::now ? nowHeight : 300;
  };
  useContentOfHeight(heightOf);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  PopoverView& popover = open(QRect(available.right() - 30, available.bottom() - 23, 24, 24));
  ASSERT_TRUE(popover.isVisible());
  // Sets the Now height and emits the model's content signal, as a live reading would, then
  // returns the geometry after two turns.
  const auto reading = [&](int height) {
    nowHeight = height;
    emit model->popoverContentChanged();
    turn();
    turn();
    return popover.geometry();
  };
  const QRect first = popover.geometry();
  EXPECT_EQ(first.height(), 400);
  const QRect taller = reading(434);
  EXPECT_EQ(taller.height(), 434) << "a row more: it grows";
  EXPECT_EQ(taller.bottom(), first.bottom());
  // Growth from 400 to 434 keeps the bottom edge by the tray; falling back to 400 or 420 keeps
  // 434.
  EXPECT_EQ(reading(400), taller) << "the row gone again: nothing moves";
  EXPECT_EQ(reading(420), taller);

  popover.arguments().tab.set(PopoverTab::today);
  turn();
  turn();
  // The Today tab is 300 tall, yet the popover keeps 434.
  EXPECT_EQ(popover.geometry(), taller) << "a shorter tab keeps the height";
  popover.arguments().tab.set(PopoverTab::now);
  turn();
  turn();
  EXPECT_EQ(popover.geometry(), taller);

  controller->closePopover();
  // While closed the Now height returns to 400 and the signal is sent; the new opening measures
  // afresh and forgets 434.
  nowHeight = 400;
  emit model->popoverContentChanged();
  turn();
  controller->togglePopover();
  turn();
  EXPECT_EQ(popover.geometry().height(), 400)
      << "a new opening starts from its content, drawn with what changed while it was closed";
  PopoverView::setContentHooks({});
}

// Where the contents of the other tabs can be weighed, the popover opens as
// tall as the tallest of them, and a change of tab moves nothing.
TEST_F(PopoverViewTest, ThePopoverOpensAsTallAsItsTallestTab) {
  const auto heightOf = [](const PopoverView::Arguments& arguments) {
    return arguments.tab.get() == PopoverTab::battery ? 450 : 300;
  };
  // weighs passes the height function as the third hook, so unshown tabs can be measured.
  useContentOfHeight(heightOf, true);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  PopoverView& popover = open(QRect(available.right() - 30, available.bottom() - 23, 24, 24));
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  turn();
  // Closing and reopening after the status refresh makes the measured opening: battery at 450
  // beats the 300 of the others.
  controller->closePopover();
  controller->togglePopover();
  turn();
  ASSERT_TRUE(popover.isVisible());
  const QRect opened = popover.geometry();
  EXPECT_EQ(opened.height(), 450);
  for (const PopoverTab tab : {PopoverTab::battery, PopoverTab::today, PopoverTab::now}) {
    popover.arguments().tab.set(tab);
    turn();
    turn();
    EXPECT_EQ(popover.geometry(), opened) << toString(tab);
  }
  PopoverView::setContentHooks({});
}

// Uses the default content with a top icon; every tab must fit inside the available area and clear
// the icon.
TEST_F(PopoverViewTest, ThePopoverScreenFitsTheScreenOnEveryTab) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect icon(available.right() - 30, available.top(), 24, 24);
  PopoverView& popover = open(icon);
  store->nextStatus = statusWith(kStart);
  model->refreshStatus();
  turn();
  for (const PopoverTab tab : {PopoverTab::battery, PopoverTab::today, PopoverTab::now}) {
    popover.arguments().tab.set(tab);
    turn();
    turn();
    EXPECT_TRUE(available.contains(popover.geometry())) << toString(tab);
    EXPECT_FALSE(popover.geometry().intersects(icon)) << toString(tab);
  }
}

TEST_F(PopoverViewTest, RegisteredContentGetsTheArgumentsAndTheirUpdates) {
  std::vector<std::string> titles;
  PopoverView::setContentHooks({[&](const PopoverView::Arguments& arguments) {
                                  titles.push_back("made " + arguments.analyzeTitle);
                                  return new QWidget;
                                },
                                [&](QWidget*, const PopoverView::Arguments& arguments) {
                                  titles.push_back("updated " + arguments.analyzeTitle);
                                }});
  PopoverView& popover = open();
  // Clearing the hooks after open() does not stop updates to the content already made: the last
  // update carries the new title.
  PopoverView::setContentHooks({});
  popover.arguments().actions.analyze();
  ASSERT_GE(titles.size(), 2u);
  EXPECT_EQ(titles.front(), "made Analyze with agent");
  EXPECT_EQ(titles.back(), "updated No agent found: prompt copied");
}

}  // namespace popover_view_test
