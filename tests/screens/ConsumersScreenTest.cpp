/*
 * Drives a ConsumersScreen built from fixture content through its accessors and real Qt input, and
 * checks that it reads and writes scope, metric and period only through bindings to a Host's
 * members. Host::fields builds the screen's whole input anew on each call. To act as the host
 * reacting, a test changes Host's members and then passes fresh fields to update. Clicks and keys
 * go through QTest or sendEvent once show has made the window active. Helpers flatten what the
 * screen draws (chip texts, menu entries, row flags) into plain vectors, so one comparison checks
 * a whole state. After an update that swaps body widgets, tests flush pending deletions before
 * asking for the new widgets.
 */
#include "screens/ConsumersScreen.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "design/TextLabel.h"
#include "screens/ConsumersFilterMenu.h"
#include "screens/ConsumersListCard.h"
#include "screens/LoadingCard.h"
#include "screens/NoticeCard.h"
#include "screens/SectionHeader.h"
#include "screens/fixtures/ConsumersFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace consumers_screen_test {

// The default metrics, in chip order; the first test expects the chips to read in this same order,
// so reordering here changes what its assertions must say.
const std::vector<ConsumerMetric> kMetrics{ConsumerMetric::cpu, ConsumerMetric::gpu, ConsumerMetric::energy,
                                           ConsumerMetric::memory, ConsumerMetric::disk};
// The default periods leave out sinceUnplugged, which is why the menu has no action for it unless
// a test passes ConsumerPeriods::all.
const std::vector<ConsumerPeriod> kPeriods{ConsumerPeriod::today, ConsumerPeriod::last24Hours,
                                           ConsumerPeriod::last7Days, ConsumerPeriod::last14Days};
// A title, a text and a symbol with the last field empty; given together with content, it makes
// the screen show the notice card instead of the list.
const StateMessage kMessage{"Cannot read the report", "The database is locked.", "exclamationmark.triangle",
                            std::nullopt};

// The host's side: it owns the three choices.
struct Host {
  // Each field is the storage one binding is made from; a click in the screen changes it, and the
  // test reads it back to see what the screen wrote.
  ConsumerScope scope = ConsumerScope::all;
  ConsumerMetric metric = ConsumerMetric::cpu;
  ConsumerPeriod period = ConsumerPeriod::today;

  // Called again for each update with the Host's current values; because clicks are seen to change
  // this Host's members, the Host must outlive any screen built from these fields. By default it
  // gives the usual metrics, the default periods and a machine not on battery.
  ConsumersScreen::Fields fields(std::optional<ConsumersContent> content,
                                 std::optional<StateMessage> message = std::nullopt,
                                 std::vector<ConsumerPeriod> periods = kPeriods, bool isOnBattery = false,
                                 std::vector<ConsumerMetric> metrics = kMetrics) {
    // Aggregate initialisation, so the order here must match the order of ConsumersScreen::Fields'
    // members.
    return {std::move(content),
            std::move(message),
            Binding<ConsumerScope>::to(scope),
            Binding<ConsumerMetric>::to(metric),
            Binding<ConsumerPeriod>::to(period),
            std::move(metrics),
            std::move(periods),
            isOnBattery};
  }
};

// Sizes, shows and activates the window, failing the test if it is never exposed or never becomes
// active, so later clicks and focus changes land on a real, active window.
void show(QWidget& screen) {
  screen.resize(1000, 1200);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  screen.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
  // Lets pending layout and show events run before the test reads geometry.
  QApplication::processEvents();
}

// A QEvent starts out accepted, so it is marked unaccepted first; true then means a handler really
// accepted the key.
bool sendKey(QWidget& widget, Qt::Key key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  event.setAccepted(false);
  QApplication::sendEvent(&widget, &event);
  return event.isAccepted();
}

// Whether a key the widget gets reaches its parent: the widget ignored it.
class KeyWatch : public QObject {
 public:
  // Key codes of the presses the watched object saw, in arrival order.
  std::vector<int> keys;

 protected:
  // Only observes: it records key presses and returns false, so each event still goes on to its
  // target.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      keys.push_back(static_cast<QKeyEvent*>(event)->key());
    }
    return false;
  }
};

// Qt passes an ignored key press on to the parent, so the filter sits on the parent, not on the
// widget, and a key the widget accepted leaves keys empty. The filter is removed before the watch
// goes out of scope.
bool reachesParent(QWidget& widget, Qt::Key key) {
  KeyWatch watch;
  widget.parentWidget()->installEventFilter(&watch);
  sendKey(widget, key);
  widget.parentWidget()->removeEventFilter(&watch);
  // Comparing with a one-element vector also rejects a parent that saw the key twice or saw
  // another key.
  return watch.keys == std::vector<int>{key};
}

// Chip captions in display order, so a test compares the whole row of chips at once.
std::vector<QString> chipTexts(const ConsumersScreen& screen) {
  std::vector<QString> texts;
  for (const FilterChipButton* chip : screen.metricChips()->chips()) {
    texts.push_back(chip->text());
  }
  return texts;
}

// The menu's entries as "[Section]" headings and item texts, "(off)" after a
// disabled one.
std::vector<QString> menuEntries(const ConsumersFilterMenu& menu) {
  // Section titles are carried by separators, so a separator's text becomes a bracketed heading
  // and any other action is an item; a disabled scope "System 64" reads "System 64 (off)".
  std::vector<QString> entries;
  for (const QAction* action : menu.filterMenu()->actions()) {
    if (action->isSeparator()) {
      entries.push_back("[" + action->text() + "]");
    } else {
      entries.push_back(action->text() + (action->isEnabled() ? "" : " (off)"));
    }
  }
  return entries;
}

// Clicks the entry in the open menu, as a person would.
void clickEntry(ConsumersFilterMenu& menu, QAction* action) {
  // Showing the popup just below the menu widget lays out its actions, so actionGeometry gives the
  // chosen entry's place and the click lands on its centre.
  QMenu* popup = menu.filterMenu();
  popup->popup(menu.mapToGlobal(QPoint(0, menu.height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
  // Clicking a disabled entry does not close a QMenu, so the popup is hidden here, and the next
  // click starts from a closed menu.
  popup->hide();
  QApplication::processEvents();
}

// The rows' drawn flags: name, then "+" open, "*" highlighted.
std::vector<std::string> drawnRows(const ConsumersListCard& card) {
  // An open, highlighted first row gives "Builder+*"; a closed row without the highlight gives
  // "Builder".
  std::vector<std::string> drawn;
  for (const ConsumerRowView* view : card.rowViews()) {
    const ConsumerRowView::Fields& fields = view->fields();
    drawn.push_back(fields.name.toStdString() + (fields.isExpanded ? "+" : "") + (fields.isSelected ? "*" : ""));
  }
  return drawn;
}

// Chip texts and their order follow the metrics in Fields, and the chip of the bound metric is the
// selected one; memory is index 3, as in kMetrics.
TEST(ConsumersScreenTest, MetricChipsOfferTheListedMetricsAndWriteTheMetric) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  EXPECT_EQ(chipTexts(screen), (std::vector<QString>{"CPU", "GPU", "Energy", "Memory", "Disk"}));
  EXPECT_TRUE(screen.metricChips()->chips()[0]->isSelected());

  show(screen);
  FilterChipButton* memory = screen.metricChips()->chips()[3];
  QTest::mouseClick(memory, Qt::LeftButton);
  EXPECT_EQ(host.metric, ConsumerMetric::memory);
  EXPECT_TRUE(memory->isSelected());

  // On a machine with a battery the host offers battery first.
  host.metric = ConsumerMetric::battery;
  // The host sets battery before passing a list that begins with battery, so the selected first
  // chip shows that the selection follows the bound metric, not the index of the chip clicked
  // before.
  screen.update(host.fields(Fixtures::consumers(), std::nullopt, kPeriods, true,
                            {ConsumerMetric::battery, ConsumerMetric::cpu, ConsumerMetric::gpu,
                             ConsumerMetric::memory, ConsumerMetric::disk}));
  // The chips of the old metric list are replaced, so pending deletions run before the new chips
  // are read.
  ScreenTest::flushDeletes();
  EXPECT_EQ(chipTexts(screen), (std::vector<QString>{"Battery", "CPU", "GPU", "Memory", "Disk"}));
  EXPECT_TRUE(screen.metricChips()->chips()[0]->isSelected());
}

TEST(ConsumersScreenTest, HeaderTitleIsAHeadingBesideTheFilterMenu) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  show(screen);
  TextLabel* title = screen.header()->titleLabel();
  EXPECT_EQ(title->text(), QStringLiteral("Consumers"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->role(), QAccessible::Heading);
  ConsumersFilterMenu* menu = screen.filterMenu();
  // The menu begins at least 12 px to the right of the title's right edge, both measured in screen
  // coordinates.
  EXPECT_GE(menu->mapTo(&screen, QPoint()).x() - title->mapTo(&screen, QPoint()).x() - title->width(), 12);
  // On one baseline, give or take a pixel of rounding.
  const double titleBaseline = title->mapTo(&screen, QPoint()).y() + SectionHeader::firstBaseline(TextStyle::rounded20Window);
  // Each widget's top plus its own first-baseline offset gives its baseline in screen coordinates,
  // so two widgets of different heights can be compared.
  const double menuBaseline = menu->mapTo(&screen, QPoint()).y() + ConsumersFilterMenu::firstBaseline();
  EXPECT_NEAR(titleBaseline, menuBaseline, 1);
}

TEST(ConsumersScreenTest, FilterMenuSummaryNameTooltipAndSections) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  ConsumersFilterMenu* menu = screen.filterMenu();
  // With today and all, the summary names only the period; with another scope it joins period and
  // scope with " · ", as checked below.
  EXPECT_EQ(menu->summaryText(), QStringLiteral("Today"));
  EXPECT_EQ(menu->accessibleName(), QStringLiteral("Filter: Today"));
  EXPECT_EQ(menu->toolTip(), QStringLiteral("Period and which apps to show"));
  EXPECT_EQ(menuEntries(*menu), (std::vector<QString>{"[Period]", "Today", "24 hours", "7 days", "14 days", "[Show]",
                                                      "All", "Apps 31", "System 64"}));
  EXPECT_TRUE(menu->periodAction(ConsumerPeriod::today)->isChecked());
  EXPECT_TRUE(menu->scopeAction(ConsumerScope::all)->isChecked());
  // sinceUnplugged is not in kPeriods, so the menu has no action for it.
  EXPECT_EQ(menu->periodAction(ConsumerPeriod::sinceUnplugged), nullptr);

  host.scope = ConsumerScope::apps;
  host.period = ConsumerPeriod::last7Days;
  // The check marks move to the host's new values, so the menu shows the bindings, not its own
  // last state.
  screen.update(host.fields(Fixtures::consumers()));
  EXPECT_EQ(menu->summaryText(), QStringLiteral("7 days · Apps"));
  EXPECT_EQ(menu->accessibleName(), QStringLiteral("Filter: 7 days · Apps"));
  EXPECT_TRUE(menu->periodAction(ConsumerPeriod::last7Days)->isChecked());
  EXPECT_FALSE(menu->periodAction(ConsumerPeriod::today)->isChecked());
  EXPECT_TRUE(menu->scopeAction(ConsumerScope::apps)->isChecked());

  // Without content there is only the Period section.
  screen.update(host.fields(std::nullopt));
  // No content means no scope entries: only the Period heading and the four periods are left.
  EXPECT_EQ(menuEntries(*menu), (std::vector<QString>{"[Period]", "Today", "24 hours", "7 days", "14 days"}));
}

TEST(ConsumersScreenTest, SinceUnpluggedIsNamedByTheBatteryInTheMenuAndTheSummary) {
  Host host;
  host.period = ConsumerPeriod::sinceUnplugged;
  // All periods are passed, so sinceUnplugged has an action; its title depends only on
  // isOnBattery.
  std::vector<ConsumerPeriod> periods(ConsumerPeriods::all.begin(), ConsumerPeriods::all.end());
  // Each pass builds a fresh screen. Entry 1 is the first item after the Period heading, and with
  // scope all the summary is that title alone.
  for (const bool onBattery : {true, false}) {
    const QString title = onBattery ? QStringLiteral("Since unplugged") : QStringLiteral("Last time on battery");
    ConsumersScreen screen(host.fields(Fixtures::consumers(), std::nullopt, periods, onBattery));
    ConsumersFilterMenu* menu = screen.filterMenu();
    EXPECT_EQ(menu->summaryText(), title);
    EXPECT_EQ(menu->periodAction(ConsumerPeriod::sinceUnplugged)->text(), title);
    EXPECT_EQ(menuEntries(*menu)[1], title);
  }
}

TEST(ConsumersScreenTest, PickingInTheMenuWritesTheBindingsAndADisabledScopeCannotBePicked) {
  Host host;
  ConsumersContent content = Fixtures::consumers();
  // The third scope of the content is made disabled, so its menu item is disabled and shows as
  // "(off)".
  content.scopes[2].isEnabled = false;
  ConsumersScreen screen(host.fields(content));
  show(screen);
  ConsumersFilterMenu* menu = screen.filterMenu();
  EXPECT_EQ(menuEntries(*menu).back(), QStringLiteral("System 64 (off)"));

  // A real click on the entry, with no call to update, checks that triggering an action writes the
  // binding and refreshes the summary at once.
  clickEntry(*menu, menu->periodAction(ConsumerPeriod::last14Days));
  EXPECT_EQ(host.period, ConsumerPeriod::last14Days);
  EXPECT_EQ(menu->summaryText(), QStringLiteral("14 days"));

  clickEntry(*menu, menu->scopeAction(ConsumerScope::apps));
  EXPECT_EQ(host.scope, ConsumerScope::apps);
  EXPECT_EQ(menu->summaryText(), QStringLiteral("14 days · Apps"));

  // A click on the disabled entry triggers nothing: scope stays apps and system stays unchecked.
  clickEntry(*menu, menu->scopeAction(ConsumerScope::system));
  EXPECT_EQ(host.scope, ConsumerScope::apps);
  EXPECT_FALSE(menu->scopeAction(ConsumerScope::system)->isChecked());
  // A scope the content does not list gets no action, so scopeAction returns null.
  EXPECT_EQ(menu->scopeAction(ConsumerScope::simulators), nullptr);
}

TEST(ConsumersScreenTest, BodyShowsTheNoticeOrTheContentOrTheLoadingCard) {
  Host host;
  // A message wins over content; the header, the menu and the chips stay usable.
  ConsumersScreen screen(host.fields(Fixtures::consumers(), kMessage));
  show(screen);
  // With a message, the body holds only the notice, and every accessor for the content's parts
  // gives null or empty.
  EXPECT_EQ(screen.body(), SectionBody::notice);
  ASSERT_NE(screen.noticeCard(), nullptr);
  EXPECT_EQ(screen.noticeCard()->message(), kMessage);
  EXPECT_EQ(screen.listCard(), nullptr);
  EXPECT_EQ(screen.summaryLabel(), nullptr);
  EXPECT_TRUE(screen.noteLabels().empty());
  EXPECT_EQ(screen.loadingCard(), nullptr);
  EXPECT_TRUE(screen.filterMenu()->isEnabled());
  // Two headings, four periods and three scopes make nine, so the scope section still comes from
  // the content while the notice shows.
  EXPECT_EQ(menuEntries(*screen.filterMenu()).size(), 9u);
  // A chip click still writes the metric while the notice is up.
  QTest::mouseClick(screen.metricChips()->chips()[1], Qt::LeftButton);
  EXPECT_EQ(host.metric, ConsumerMetric::gpu);

  // Neither: the loading card.
  screen.update(host.fields(std::nullopt));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.noticeCard(), nullptr);
  ASSERT_NE(screen.loadingCard(), nullptr);
  EXPECT_EQ(screen.loadingCard()->textLabel()->text(), QStringLiteral("Reading the period…"));
  EXPECT_TRUE(ScreenTest::showsText(screen, QStringLiteral("Reading the period…")));

  // Content: the summary, the list and the notes, in that order.
  ConsumersContent content = Fixtures::consumers();
  // Two notes give two note labels, in the order given.
  content.notes = {"Apps that ran under 1 s are left out.", "Times are CPU time, not wall time."};
  screen.update(host.fields(content));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.loadingCard(), nullptr);
  ASSERT_NE(screen.summaryLabel(), nullptr);
  EXPECT_EQ(screen.summaryLabel()->text().toStdString(), content.summary);
  ASSERT_NE(screen.listCard(), nullptr);
  ASSERT_EQ(screen.noteLabels().size(), 2u);
  EXPECT_EQ(screen.noteLabels()[1]->text(), QStringLiteral("Times are CPU time, not wall time."));
  // Lays out the new widgets before their positions are read.
  QApplication::processEvents();
  const int summaryY = screen.summaryLabel()->y();
  const int listY = screen.listCard()->y();
  EXPECT_LT(summaryY, listY);
  // The first note sits 16 px below the list card; QRect::bottom is top + height − 1, hence the +
  // 1.
  EXPECT_EQ(screen.noteLabels()[0]->y(), screen.listCard()->geometry().bottom() + 1 + 16);
  EXPECT_LT(screen.noteLabels()[0]->y(), screen.noteLabels()[1]->y());
}

TEST(ConsumersScreenTest, ListCardShowsTheHeaderOnlyWithRowsAndTheEmptyLine) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  ConsumersListCard* card = screen.listCard();
  ASSERT_NE(card->header(), nullptr);
  EXPECT_EQ(card->emptyLineLabel(), nullptr);
  // The fixture has six rows. Row 0 leads and has seven process sub-rows, the last of which stands
  // for processes not recorded one by one.
  ASSERT_EQ(card->rowViews().size(), 6u);
  const ConsumerRowView::Fields& builder = card->rowViews()[0]->fields();
  EXPECT_EQ(builder.name, QStringLiteral("Builder"));
  EXPECT_EQ(builder.value, QStringLiteral("212"));
  EXPECT_TRUE(builder.isLeader);
  ASSERT_EQ(builder.processes.size(), 7u);
  EXPECT_EQ(builder.processes[0], (SubRowValue{"1", "cc1plus", "131", std::nullopt}));
  EXPECT_EQ(builder.processes[6],
            (SubRowValue{"rest", "Processes not recorded one by one", "25.3", std::nullopt}));
  // No installed app has these identifiers here: the row's symbol stands in.
  EXPECT_EQ(builder.icon, GroupIcon::symbol("app"));
  // Row 3 shows its own symbol too, here a different one.
  EXPECT_EQ(card->rowViews()[3]->fields().icon, GroupIcon::symbol("cpu"));
  // A row's accessible name is the row's name.
  EXPECT_EQ(card->rowViews()[4]->accessibleName(), QStringLiteral("Text Editor"));

  ConsumersContent empty = Fixtures::consumers();
  empty.rows.clear();
  empty.emptyLine = "Nothing ran in this period.";
  // No rows plus an emptyLine: the same card object stays, but the column header and the rows give
  // way to the empty-line label.
  screen.update(host.fields(empty));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.listCard(), card);
  EXPECT_EQ(card->header(), nullptr);
  ASSERT_NE(card->emptyLineLabel(), nullptr);
  EXPECT_EQ(card->emptyLineLabel()->text(), QStringLiteral("Nothing ran in this period."));
  EXPECT_TRUE(card->rowViews().empty());
}

TEST(ConsumersScreenTest, ArrowsReturnAndSpaceWorkOnTheFocusedList) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  show(screen);
  ConsumersListCard* card = screen.listCard();
  // StrongFocus lets the card take focus both by a click and by Tab.
  EXPECT_EQ(card->focusPolicy(), Qt::StrongFocus);
  card->setFocus();
  QApplication::processEvents();

  // Return and Space with no selection pass on.
  EXPECT_TRUE(reachesParent(*card, Qt::Key_Return));
  EXPECT_TRUE(reachesParent(*card, Qt::Key_Space));
  // Down is the list's: it selects and opens Builder, which has processes.
  EXPECT_FALSE(reachesParent(*card, Qt::Key_Down));
  EXPECT_EQ(drawnRows(*card)[0], "Builder+*");
  // Moving on closes it; claude cannot open.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(drawnRows(*card)[0], "Builder");
  EXPECT_EQ(drawnRows(*card)[1], "claude*");
  // Two more Downs select row 3, which opens because it has an explanation, as the explanationText
  // check below shows.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(drawnRows(*card)[3], "Linux kernel+*");
  ASSERT_NE(card->rowViews()[3]->explanationText(), nullptr);
  // Return closes and opens the selected row; Space does the same.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Return));
  EXPECT_EQ(drawnRows(*card)[3], "Linux kernel*");
  EXPECT_TRUE(sendKey(*card, Qt::Key_Space));
  EXPECT_EQ(drawnRows(*card)[3], "Linux kernel+*");
  // Down to the last row, then Down is handled and changes nothing.
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  // A copy of the whole list state at the end, to show that a further Down changes neither the
  // selection nor the open rows.
  const ConsumerListState atEnd = screen.listState();
  EXPECT_EQ(atEnd.selection, "f");
  EXPECT_TRUE(sendKey(*card, Qt::Key_Down));
  EXPECT_EQ(screen.listState(), atEnd);
  // Keys the list does not handle pass on.
  EXPECT_TRUE(reachesParent(*card, Qt::Key_Left));
  EXPECT_TRUE(reachesParent(*card, Qt::Key_Escape));
  // The keys passed on also left the state as it was.
  EXPECT_EQ(screen.listState(), atEnd);
}

TEST(ConsumersScreenTest, UpWithNoSelectionTakesTheLastRow) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  show(screen);
  screen.listCard()->setFocus();
  // Up with nothing selected goes to the last row, "f", and leaves no row open.
  EXPECT_TRUE(sendKey(*screen.listCard(), Qt::Key_Up));
  EXPECT_EQ(screen.listState().selection, "f");
  EXPECT_TRUE(screen.listState().expanded.empty());
}

TEST(ConsumersScreenTest, AClickSelectsFocusesAndOpensOnlyRowsThatOpen) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  show(screen);
  ConsumersListCard* card = screen.listCard();
  // The card starts unfocused; a click on a row's main line both focuses it and selects that row.
  EXPECT_FALSE(card->isFocused());

  // claude has neither an explanation nor processes.
  QWidget& claude = card->rowViews()[1]->mainLine();
  QTest::mouseClick(&claude, Qt::LeftButton, {}, claude.rect().center());
  // Pending deletions run and the row views are fetched again after each click, so no widget from
  // before the click is used.
  ScreenTest::flushDeletes();
  EXPECT_TRUE(card->isFocused());
  EXPECT_EQ(screen.listState().selection, "c");
  EXPECT_TRUE(screen.listState().expanded.empty());
  EXPECT_EQ(drawnRows(*card)[1], "claude*");

  QWidget& builder = card->rowViews()[0]->mainLine();
  QTest::mouseClick(&builder, Qt::LeftButton, {}, builder.rect().center());
  ScreenTest::flushDeletes();
  EXPECT_EQ(drawnRows(*card)[0], "Builder+*");
  // Open, the first row draws its seven process lines.
  EXPECT_EQ(card->rowViews()[0]->processLines().size(), 7u);
  // A second click closes it again.
  QWidget& again = card->rowViews()[0]->mainLine();
  QTest::mouseClick(&again, Qt::LeftButton, {}, again.rect().center());
  EXPECT_EQ(drawnRows(*card)[0], "Builder*");
}

TEST(ConsumersScreenTest, SelectionSurvivesFocusLossAMessageAndNewContent) {
  Host host;
  ConsumersScreen screen(host.fields(Fixtures::consumers()));
  show(screen);
  ConsumersListCard* card = screen.listCard();
  // activate takes a row id; with "x", the first row ends selected, open and highlighted.
  card->activate("x");
  QApplication::processEvents();
  EXPECT_EQ(drawnRows(*card)[0], "Builder+*");

  // Focus leaves: the highlight goes, the selection and the open row stay.
  screen.filterMenu()->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(card->isFocused());
  EXPECT_EQ(drawnRows(*card)[0], "Builder+");
  EXPECT_EQ(screen.listState().selection, "x");

  // Through a notice and back, with a new metric's rows.
  screen.update(host.fields(Fixtures::consumers(), kMessage));
  ScreenTest::flushDeletes();
  // Under the notice there is no list card, yet listState keeps the selection and the open row for
  // when content comes back.
  EXPECT_EQ(screen.listCard(), nullptr);
  ConsumersContent next = Fixtures::consumers();
  // Rotating moves the first row to the end, so the kept selection must follow the id, not the
  // index.
  std::rotate(next.rows.begin(), next.rows.begin() + 1, next.rows.end());
  screen.update(host.fields(next));
  ScreenTest::flushDeletes();
  EXPECT_EQ(screen.listState().selection, "x");
  // At the end the row is still open, but without the highlight.
  EXPECT_EQ(drawnRows(*screen.listCard()).back(), "Builder+");

  // A kept selection that is no longer listed acts as none.
  next.rows.pop_back();
  // Popping the last row removes "x": listState still names it, yet Down acts as with no selection
  // and takes the new first row, "c".
  screen.update(host.fields(next));
  screen.listCard()->setFocus();
  EXPECT_TRUE(sendKey(*screen.listCard(), Qt::Key_Down));
  EXPECT_EQ(screen.listState().selection, "c");
}

}  // namespace consumers_screen_test
