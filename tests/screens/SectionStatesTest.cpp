// Every section's screen and the popover's tabs through the states a database
// that goes away and comes back brings them (content, its notice, the loading
// state, content again): after each step the screen shows exactly what a
// screen built straight into that state shows, and nothing it dropped is
// reached again (the sanitizers see a use after free).
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "screens/ConsumersScreen.h"
#include "screens/FindingsScreen.h"
#include "screens/NowScreen.h"
#include "screens/PopoverHistoryTab.h"
#include "screens/PopoverNowTab.h"
#include "screens/TimelineScreen.h"
#include "screens/WeekScreen.h"
#include "screens/fixtures/ConsumersFixtures.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "screens/fixtures/Fixtures.h"
#include "screens/fixtures/TimelineFixtures.h"
#include "screens/fixtures/WeekFixtures.h"
#include "tests/screens/ScreenTestSupport.h"
#include "ui/features/popover/PopoverHistoryPresentation.h"
#include "ui/features/timeline/TimelinePresentation.h"
#include "ui/model/SectionHostRules.h"

namespace section_states_test {

enum class State { content, notice, loading };

const char* name(State state) {
  switch (state) {
    case State::content:
      return "content";
    case State::notice:
      return "notice";
    case State::loading:
      break;
  }
  return "loading";
}

const StateMessage kNoData{"No data yet", "Nothing is recorded in this database yet.", "tray", std::nullopt};

// The host's side of every screen: the bindings' values, which outlive the
// screens built on them.
struct Host {
  std::optional<Date> moment;
  ConsumerScope scope = ConsumerScope::all;
  ConsumerMetric metric = ConsumerMetric::cpu;
  ConsumerPeriod period = ConsumerPeriod::today;
  FindingsFilter filter = FindingsFilter::all();
  std::optional<std::string> selection;
  NowRange range = NowRange::sixHours;
  NowChartMetric chartMetric = NowChartMetric::power;
};

// One screen: how it is built in a state and moved to another, and the texts
// that say it is in its notice and its loading state.
struct ScreenCase {
  const char* name;
  std::function<QWidget*(Host&, State)> make;
  std::function<void(QWidget&, Host&, State)> update;
  std::string noticeText;
  std::string loadingText;
  // The width it is shown at: a section's content width, or the popover's.
  int width;
};

template <typename Screen>
ScreenCase sectionCase(const char* name, std::function<typename Screen::Fields(Host&, State)> fields,
                       std::string loadingText) {
  return {name, [fields](Host& host, State state) -> QWidget* { return new Screen(fields(host, state)); },
          [fields](QWidget& screen, Host& host, State state) { static_cast<Screen&>(screen).update(fields(host, state)); },
          kNoData.title, std::move(loadingText),
          952 + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right()};
}

WeekScreen::Fields weekFields(Host&, State state) {
  switch (state) {
    case State::content:
      return {Fixtures::week(), std::nullopt, {}};
    case State::notice:
      return {Fixtures::week(), kNoData, {}};
    case State::loading:
      break;
  }
  return {std::nullopt, std::nullopt, {}};
}

ConsumersScreen::Fields consumersFields(Host& host, State state) {
  std::optional<ConsumersContent> content;
  if (state != State::loading) {
    content = Fixtures::consumers();
  }
  return {std::move(content),
          state == State::notice ? std::optional(kNoData) : std::nullopt,
          Binding<ConsumerScope>::to(host.scope),
          Binding<ConsumerMetric>::to(host.metric),
          Binding<ConsumerPeriod>::to(host.period),
          {ConsumerMetric::cpu, ConsumerMetric::energy, ConsumerMetric::memory},
          {ConsumerPeriod::today, ConsumerPeriod::last24Hours, ConsumerPeriod::last7Days},
          false};
}

TimelineScreen::Fields timelineFields(Host& host, State state) {
  std::optional<TimelineScreenContent> content;
  if (state != State::loading) {
    content = Fixtures::timeline();
  }
  return {std::move(content),
          state == State::notice ? std::optional(kNoData) : std::nullopt,
          {},
          Binding<std::optional<Date>>::to(host.moment),
          std::nullopt};
}

FindingsScreen::Fields findingsFields(Host& host, State state) {
  FindingsListContent list = Fixtures::findingsList();
  std::optional<FindingDetailContent> detail = Fixtures::highDrainDetail();
  if (state == State::loading) {
    // Before the first report: an empty list that says it is being read.
    list = SectionHostRules::findingsList(FindingsListContent{list.filters, {}, std::nullopt}, false);
    detail.reset();
  }
  return {std::move(list),
          std::move(detail),
          Binding<FindingsFilter>::to(host.filter),
          Binding<std::optional<std::string>>::to(host.selection),
          state == State::notice ? std::optional(kNoData) : std::nullopt,
          {},
          false,
          {}};
}

NowScreen::Fields nowFields(Host& host, State state) {
  NowWindowContent content = state == State::loading ? Fixtures::nowWindowEmpty() : Fixtures::nowWindow();
  if (state == State::notice) {
    content.notice = kNoData;
  }
  return {std::move(content),
          {},
          Binding<NowRange>::to(host.range),
          Binding<std::optional<Date>>::to(host.moment),
          Binding<NowChartMetric>::to(host.chartMetric),
          std::nullopt,
          std::nullopt};
}

PopoverNowTab::Fields popoverNowFields(Host& host, State state) {
  PopoverNowContent content = state == State::loading ? Fixtures::popoverNowEmpty() : Fixtures::popoverNow();
  if (state == State::notice) {
    content.notice = kNoData;
  }
  return {std::move(content), {}, Binding<NowRange>::to(host.range), std::nullopt};
}

// The Today tab: the day, the tab saying why it has nothing to show in the
// place of its cards, or the placeholder that waits for the first read.
PopoverHistoryTab::Fields popoverHistoryFields(Host&, State state) {
  switch (state) {
    case State::content:
      return {Fixtures::todayHistory(), {}};
    case State::notice:
      return {Fixtures::batteryHistoryNoBattery(), {}};
    case State::loading:
      break;
  }
  return {PopoverHistoryPresentation::content(std::nullopt, PopoverTab::today, std::nullopt, PowerSources{}, {},
                                              Fixtures::referenceDate(), Fixtures::utcCalendar(), std::nullopt),
          {}};
}

template <typename Tab>
ScreenCase tabCase(const char* name, std::function<typename Tab::Fields(Host&, State)> fields,
                   std::string noticeText, std::string loadingText) {
  return {name, [fields](Host& host, State state) -> QWidget* { return new Tab(fields(host, state)); },
          [fields](QWidget& tab, Host& host, State state) { static_cast<Tab&>(tab).setFields(fields(host, state)); },
          std::move(noticeText), std::move(loadingText), 332};
}

std::vector<ScreenCase> cases() {
  Host unused;
  return {
      sectionCase<NowScreen>("Now", nowFields, ""),
      sectionCase<TimelineScreen>("Timeline", timelineFields, std::string(TimelinePresentation::readingLine)),
      sectionCase<ConsumersScreen>("Consumers", consumersFields, ConsumersScreen::loadingText),
      sectionCase<FindingsScreen>("Findings", findingsFields, SectionHostRules::readingFindingsLine),
      sectionCase<WeekScreen>("Week", weekFields, WeekScreen::loadingText),
      tabCase<PopoverNowTab>("Popover Now", popoverNowFields, kNoData.title, ""),
      tabCase<PopoverHistoryTab>("Popover Today", popoverHistoryFields,
                                 *Fixtures::batteryHistoryNoBattery().unavailable,
                                 *popoverHistoryFields(unused, State::loading).content.placeholder),
  };
}

// Every widget inside `root`, by class, and whether it shows: two screens
// that show the same have the same list.
std::vector<std::string> widgetsInside(const QWidget& root) {
  std::vector<std::string> found;
  for (const QWidget* widget : root.findChildren<QWidget*>()) {
    found.push_back(std::string(widget->metaObject()->className()) + (widget->isVisibleTo(&root) ? "" : " (hidden)"));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The visible texts with where they stand, in reading order: two screens
// that show the same have the same list.
std::vector<std::string> textsInPlace(const QWidget& root) {
  std::vector<std::tuple<int, int, std::string>> placed;
  for (const TextLabel* label : ScreenTest::visible<TextLabel>(root)) {
    const QPoint at = label->mapTo(&root, QPoint());
    placed.emplace_back(at.y(), at.x(), label->text().toStdString());
  }
  std::sort(placed.begin(), placed.end());
  std::vector<std::string> found;
  for (const auto& [y, x, text] : placed) {
    found.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
  }
  return found;
}

// The height its content takes: a section's column, or the tab itself.
int contentHeight(QWidget& root) {
  const auto* scroll = qobject_cast<const ScreenScroll*>(&root);
  QWidget* column = scroll != nullptr ? scroll->content() : &root;
  return column->layout()->totalHeightForWidth(column->width());
}

// Shows the widget laid out, once what it dropped is gone, as the event loop
// would a moment later.
void layOut(QWidget& widget, int width) {
  widget.resize(width, 3000);
  widget.show();
  for (int round = 0; round < 2; ++round) {
    QApplication::processEvents();
    ScreenTest::flushDeletes();
  }
}

long count(const std::vector<QString>& texts, const std::string& text) {
  return std::count(texts.begin(), texts.end(), QString::fromStdString(text));
}

TEST(SectionStatesTest, EveryScreenShowsExactlyItsStateAsTheDatabaseGoesAndComesBack) {
  const std::vector<State> steps{State::content, State::notice, State::loading,
                                 State::content, State::notice, State::content};
  for (const ScreenCase& screenCase : cases()) {
    SCOPED_TRACE(screenCase.name);
    Host host;
    std::unique_ptr<QWidget> screen(screenCase.make(host, steps.front()));
    layOut(*screen, screenCase.width);
    for (size_t step = 0; step < steps.size(); ++step) {
      const State state = steps[step];
      SCOPED_TRACE(testing::Message() << "step " << step << ", " << name(state));
      if (step > 0) {
        screenCase.update(*screen, host, state);
        layOut(*screen, screenCase.width);
      }
      Host freshHost;
      const std::unique_ptr<QWidget> fresh(screenCase.make(freshHost, state));
      layOut(*fresh, screenCase.width);
      EXPECT_EQ(widgetsInside(*screen), widgetsInside(*fresh));
      EXPECT_EQ(textsInPlace(*screen), textsInPlace(*fresh));
      EXPECT_EQ(contentHeight(*screen), contentHeight(*fresh));
      // The state's own words, once, and no other state's.
      const std::vector<QString> texts = ScreenTest::texts(*screen);
      EXPECT_EQ(count(texts, screenCase.noticeText), state == State::notice ? 1 : 0);
      if (!screenCase.loadingText.empty()) {
        EXPECT_EQ(count(texts, screenCase.loadingText), state == State::loading ? 1 : 0);
      }
    }
  }
}

}  // namespace section_states_test
