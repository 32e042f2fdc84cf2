/*
 * Checks how SegmentedTabs turns a list of items into segment labels, enabled states, tool tips
 * and a selection, and how a user's pick writes back to a Binding. The typed rule tests run
 * unchanged against a FakeControl, which only records what it is told, and against the Qt
 * SegmentedTabsControl. Each side reads back through the same Shown record. The remaining tests
 * click real buttons, check that segments share the offered width, and render the control in both
 * appearances.
 */
#include "design/SegmentedTabs.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/qt/WidgetRender.h"

namespace segmented_tabs_test {

// week is carried by no item in the rule tests, so selecting it shows what happens when no segment
// matches.
enum class Tab { now, battery, today, week };
using Tabs = SegmentedTabs<Tab>;

// What one segment shows. The defaulted == compares all three fields, so a whole segment can be
// checked at once.
struct Shown {
  QString label;
  bool enabled = true;
  std::optional<QString> toolTip;

  friend bool operator==(const Shown&, const Shown&) = default;
};

// A control that only records what it is told, as a new segment starts:
// no label, enabled, no tool tip.
class FakeControl : public SegmentedControl {
 public:
  int segmentCount() const override { return int(segments.size()); }
  // Resizing keeps the existing records and gives new segments a default Shown. A selection at or
  // beyond the new count is dropped.
  void setSegmentCount(int count) override {
    segments.resize(size_t(count));
    if (selected && *selected >= count) {
      selected.reset();
    }
  }
  // at() throws for an index past the count, so a rule that writes beyond the segments fails the
  // test.
  void setSegmentLabel(int segment, const QString& label) override { segments.at(size_t(segment)).label = label; }
  void setSegmentEnabled(int segment, bool enabled) override { segments.at(size_t(segment)).enabled = enabled; }
  void setSegmentToolTip(int segment, const std::optional<QString>& toolTip) override {
    segments.at(size_t(segment)).toolTip = toolTip;
  }
  std::optional<int> selectedSegment() const override { return selected; }
  void selectSegment(int segment) override { selected = segment; }

  std::vector<Shown> segments;
  std::optional<int> selected;
};

// Both controls behind one face: the rules run on either, and the test reads
// back what each shows.
struct FakeSide {
  FakeControl fake;
  SegmentedControl& control() { return fake; }
  Shown shown(int segment) { return fake.segments.at(size_t(segment)); }
};

struct QtSide {
  SegmentedTabsControl qt;
  SegmentedControl& control() { return qt; }
  // An empty Qt tool tip is read back as none, so both sides report a missing tool tip alike.
  Shown shown(int segment) {
    QAbstractButton* button = qt.segmentButton(segment);
    const QString toolTip = button->toolTip();
    return {button->text(), button->isEnabled(), toolTip.isEmpty() ? std::nullopt : std::optional(toolTip)};
  }
};

template <typename Side>
class SegmentedTabRulesTest : public testing::Test {
 protected:
  void update(const std::vector<Tabs::Item>& items) { Tabs::update(side.control(), items, selection); }
  // pick passes the binding, which writes into selection, so the tests read the outcome of a pick
  // straight from selection.
  void pick() { Tabs::changed(side.control(), items, binding); }

  Side side;
  Tab selection = Tab::now;
  // selection is declared before binding, so it is already initialised when the binding is made
  // from it.
  Binding<Tab> binding = Binding<Tab>::to(selection);
  // The third field marks a live tab (Battery gets the "live" tool tip), and the fourth, false for
  // Today, disables that segment.
  std::vector<Tabs::Item> items{{Tab::now, QStringLiteral("Now"), false, true},
                                {Tab::battery, QStringLiteral("Battery"), true, true},
                                {Tab::today, QStringLiteral("Today"), false, false}};
};

using Sides = testing::Types<FakeSide, QtSide>;
// Every typed test runs once on each side.
TYPED_TEST_SUITE(SegmentedTabRulesTest, Sides);

TYPED_TEST(SegmentedTabRulesTest, SegmentsFollowTheItemsAcrossRemovalAndReturn) {
  this->update(this->items);
  ASSERT_EQ(this->side.control().segmentCount(), 3);
  const Shown today{QStringLiteral("Today"), false, std::nullopt};
  EXPECT_EQ(this->side.shown(0), (Shown{QStringLiteral("Now"), true, std::nullopt}));
  EXPECT_EQ(this->side.shown(1), (Shown{QStringLiteral("Battery"), true, QStringLiteral("Battery, live")}));
  EXPECT_EQ(this->side.shown(2), today);

  // Dropping the last item shrinks the control to two segments. Restoring it brings Today back,
  // still disabled.
  this->update({this->items[0], this->items[1]});
  EXPECT_EQ(this->side.control().segmentCount(), 2);
  this->update(this->items);
  ASSERT_EQ(this->side.control().segmentCount(), 3);
  EXPECT_EQ(this->side.shown(2), today);

  // No longer live: the tool tip goes.
  std::vector<Tabs::Item> quiet = this->items;
  // Clearing isLive removes Battery's tool tip on the next update.
  quiet[1].isLive = false;
  this->update(quiet);
  EXPECT_EQ(this->side.shown(1).toolTip, std::nullopt);
}

// No matching item leaves the selection as it was: none at first, and segment 1 after Battery was
// selected. When two items share a tab, the first one's segment is chosen.
TYPED_TEST(SegmentedTabRulesTest, TheSelectionPicksTheFirstMatchingSegmentOrLeavesItAlone) {
  this->selection = Tab::week;
  this->update(this->items);
  EXPECT_EQ(this->side.control().selectedSegment(), std::nullopt);

  this->selection = Tab::battery;
  this->update(this->items);
  EXPECT_EQ(this->side.control().selectedSegment(), 1);
  this->selection = Tab::week;
  this->update(this->items);
  EXPECT_EQ(this->side.control().selectedSegment(), 1);

  this->selection = Tab::now;
  this->update({{Tab::now, QStringLiteral("First"), false, true}, {Tab::now, QStringLiteral("Second"), false, true}});
  EXPECT_EQ(this->side.control().selectedSegment(), 0);
}

TYPED_TEST(SegmentedTabRulesTest, APickSetsTheBindingOnlyForAnEnabledSegment) {
  this->update(this->items);
  // The control reports the disabled tab as selected: nothing changes.
  this->side.control().selectSegment(2);
  this->pick();
  EXPECT_EQ(this->selection, Tab::now);

  this->side.control().selectSegment(1);
  this->pick();
  EXPECT_EQ(this->selection, Tab::battery);

  // A segment beyond the items (they shrank since) changes nothing either.
  this->side.control().selectSegment(2);
  this->items.pop_back();
  this->items.pop_back();
  this->pick();
  EXPECT_EQ(this->selection, Tab::battery);
}

TEST(SegmentedTabsTest, NoSegmentIsSelectedUntilTheRulesOrAUserSaySo) {
  FakeControl fake;
  // With nothing selected in the control, pick yields no segment.
  EXPECT_EQ(SegmentedTabRules::pick(fake, {{QStringLiteral("Now"), false, true}}), std::nullopt);
  SegmentedTabsControl qt;
  qt.setSegmentCount(2);
  EXPECT_EQ(qt.selectedSegment(), std::nullopt);
  // A live item's tool tip is its label followed by ", live"; an item that is not live gets none.
  EXPECT_EQ(SegmentedTabRules::toolTip({QStringLiteral("Battery"), true, true}), QStringLiteral("Battery, live"));
  EXPECT_EQ(SegmentedTabRules::toolTip({QStringLiteral("Battery"), false, true}), std::nullopt);
}

TEST(SegmentedTabsTest, AUsersClickSetsTheBindingAndADisabledTabCannotBeClicked) {
  Tab selection = Tab::week;
  QWidget host;
  Tabs tabs({{Tab::now, QStringLiteral("Now")}, {Tab::battery, QStringLiteral("Battery"), true},
             {Tab::today, QStringLiteral("Today"), false, false}},
            Binding<Tab>::to(selection), &host);
  SegmentedTabsControl& control = *tabs.control();
  // The control is given a size so that its buttons have geometry to click.
  control.resize(300, control.sizeHint().height());
  EXPECT_EQ(control.selectedSegment(), std::nullopt);

  QTest::mouseClick(control.segmentButton(1), Qt::LeftButton);
  EXPECT_EQ(selection, Tab::battery);
  EXPECT_EQ(control.selectedSegment(), 1);
  // Today is disabled, so clicking it changes neither the binding nor the selected segment.
  QTest::mouseClick(control.segmentButton(2), Qt::LeftButton);
  EXPECT_EQ(selection, Tab::battery);
  EXPECT_EQ(control.selectedSegment(), 1);

  // A change from the screen is shown without being taken for a pick.
  int picks = 0;
  QObject::connect(&control, &SegmentedTabsControl::picked, [&picks] { ++picks; });
  selection = Tab::now;
  // update with no items reapplies the current items against the binding's new value, selecting
  // segment 0 without emitting picked.
  tabs.update();
  EXPECT_EQ(control.selectedSegment(), 0);
  EXPECT_EQ(picks, 0);

  // New items: the fourth segment appears and the binding keeps its tab.
  tabs.update({{Tab::now, QStringLiteral("Now")}, {Tab::battery, QStringLiteral("Battery")},
               {Tab::today, QStringLiteral("Today")}, {Tab::week, QStringLiteral("Week")}});
  EXPECT_EQ(control.segmentCount(), 4);
  QTest::mouseClick(control.segmentButton(3), Qt::LeftButton);
  EXPECT_EQ(selection, Tab::week);
  // The click on the new Week segment is the first pick seen since the connection.
  EXPECT_EQ(picks, 1);
}

TEST(SegmentedTabsTest, TabsShareTheOfferedWidthEquallyElseTakeTheirPreferredSize) {
  Tab selection = Tab::now;
  QWidget offered;
  Tabs tabs({{Tab::now, QStringLiteral("Now")}, {Tab::battery, QStringLiteral("Battery & charge")},
             {Tab::today, QStringLiteral("Today")}},
            Binding<Tab>::to(selection), &offered);
  SegmentedTabsControl& control = *tabs.control();
  const QSize preferred = control.sizeHint();
  // The preferred width is three times Battery's button hint, since its label is the widest.
  EXPECT_EQ(preferred.width(), 3 * control.segmentButton(1)->sizeHint().width());

  auto* row = new QHBoxLayout(&offered);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(&control);
  offered.resize(330, 80);
  row->activate();
  control.layout()->activate();
  // Offered 330 px, the control fills the row, keeps its preferred height, and gives each of the
  // three segments 330 / 3 = 110.
  EXPECT_EQ(control.width(), 330);
  EXPECT_EQ(control.height(), preferred.height());
  for (int segment = 0; segment < 3; ++segment) {
    EXPECT_EQ(control.segmentButton(segment)->width(), 110) << segment;
  }
  // Labels are plain text: the "&" is no mnemonic.
  EXPECT_EQ(control.segmentButton(1)->text(), QStringLiteral("Battery && charge"));

  // Alone, it takes its preferred size.
  QWidget alone;
  Tabs single({{Tab::now, QStringLiteral("Now")}}, Binding<Tab>::to(selection), &alone);
  single.control()->adjustSize();
  EXPECT_EQ(single.control()->size(), single.control()->sizeHint());
}

TEST(SegmentedTabsTest, RenderOfTheTabs) {
  Tab selection = Tab::battery;
  QWidget host;
  Tabs tabs({{Tab::now, QStringLiteral("Now")}, {Tab::battery, QStringLiteral("Battery"), true},
             {Tab::today, QStringLiteral("Today"), false, false}},
            Binding<Tab>::to(selection), &host);
  auto* row = new QHBoxLayout(&host);
  row->addWidget(tabs.control());
  host.resize(340, host.sizeHint().height());
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(host, "segmented-tabs");
  EXPECT_NE(renders.light, renders.dark);
  // The selected tab stands out from the track in both appearances, beside its label.
  const QPoint selected = tabs.control()->segmentButton(1)->geometry().topLeft() + tabs.control()->pos() + QPoint(8, 14);
  const QPoint other = tabs.control()->segmentButton(0)->geometry().topLeft() + tabs.control()->pos() + QPoint(8, 14);
  for (const QImage* image : {&renders.light, &renders.dark}) {
    EXPECT_GT(std::abs(qGray(image->pixel(selected)) - qGray(image->pixel(other))), 15);
  }
}

}  // namespace segmented_tabs_test
