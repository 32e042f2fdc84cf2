#include "screens/FindingsScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "design/TextLabel.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsListCard.h"
#include "screens/MainWindowScreen.h"
#include "screens/NoticeCard.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "screens/fixtures/Fixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace findings_screen_test {

// The host's side: it owns the filter and the selection.
struct Host {
  FindingsFilter filter = FindingsFilter::all();
  std::optional<std::string> selection;
  int selectionWrites = 0;

  FindingsScreen::Fields fields(FindingsListContent list, std::optional<FindingDetailContent> detail = std::nullopt,
                                std::optional<StateMessage> message = std::nullopt,
                                std::vector<std::string> footnotes = {}) {
    return {std::move(list),
            std::move(detail),
            Binding<FindingsFilter>::to(filter),
            {[this] { return selection; },
             [this](std::optional<std::string> id) {
               selection = std::move(id);
               ++selectionWrites;
             }},
            std::move(message),
            std::move(footnotes),
            false,
            {}};
  }
};

// A screen whose content is `width` wide: the window adds the padding and
// is tall enough for no scroll bar.
void showAtContentWidth(FindingsScreen& screen, int width) {
  screen.resize(width + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 3000);
  screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
  QApplication::processEvents();
}

FindingsListContent onlyGroup(FindingsListContent list, FindingGroup group) {
  std::erase_if(list.sections, [group](const auto& section) { return section.group != group; });
  return list;
}

using ScreenTest::sendKey;

std::vector<QString> texts(const std::vector<TextLabel*>& labels) {
  std::vector<QString> result;
  for (const TextLabel* label : labels) {
    result.push_back(label->text());
  }
  return result;
}

TEST(FindingsScreenTest, SideBySideFrom720AndStackedBelow) {
  Host host;
  FindingsScreen screen(host.fields(Fixtures::findingsList(), Fixtures::highDrainDetail()));
  // The first frame is side by side.
  EXPECT_EQ(screen.measuredWidth(), 952);
  EXPECT_TRUE(screen.isSideBySide());

  showAtContentWidth(screen, 720);
  EXPECT_EQ(screen.measuredWidth(), 720);
  EXPECT_TRUE(screen.isSideBySide());
  EXPECT_EQ(screen.listCard()->width(), 304);
  EXPECT_EQ(screen.detailCard()->x(), 304 + 16);
  EXPECT_EQ(screen.detailCard()->y(), screen.listCard()->y());

  showAtContentWidth(screen, 719);
  EXPECT_EQ(screen.measuredWidth(), 719);
  EXPECT_FALSE(screen.isSideBySide());
  EXPECT_EQ(screen.listCard()->width(), 719);
  EXPECT_EQ(screen.detailCard()->width(), 719);
  EXPECT_EQ(screen.detailCard()->y(), screen.listCard()->geometry().bottom() + 1 + 16);
}

// The chips of a busy week, as the findings presentation labels them: three
// open, 581 ended, two resolved and one ignored.
FindingsListContent withBusyWeekChips(FindingsListContent list) {
  const int64_t now = wholeUnixSeconds(Fixtures::referenceDate());
  std::vector<Finding> findings;
  std::map<std::string, FindingState> states;
  for (int index = 0; index < 587; ++index) {
    Finding finding;
    finding.id = "f" + std::to_string(index);
    finding.period = FindingPeriod{now - 7200 - index * 600, now - 3600 - index * 600, index < 3, 3600};
    findings.push_back(finding);
  }
  states[findings[3].id].status = FindingStatus::resolved;
  states[findings[4].id].status = FindingStatus::resolved;
  states[findings[5].id].status = FindingStatus::ignored;
  list.filters = FindingsScreenPresentation::listContent(findings, states, FindingsFilter::all(),
                                                         Fixtures::referenceDate(), TimeZone::utc())
                     .filters;
  return list;
}

TEST(FindingsScreenTest, EveryFilterChipIsWholeAtTheDefaultAndTheSmallestWindowWidth) {
  const FindingsListContent list = withBusyWeekChips(Fixtures::findingsListLong());
  std::vector<QString> labels;
  for (const FindingsListContent::Filter& filter : list.filters) {
    labels.push_back(QString::fromStdString(filter.label));
  }
  ASSERT_EQ(labels, (std::vector<QString>{"All", "Open 3", "Ended 581", "Resolved 2", "Ignored 1"}));

  const int margins = ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right();
  struct Case {
    const char* what;
    int contentWidth;
    bool oneLine;
  };
  // Side by side the list is 304 wide and the chips take two lines; stacked
  // at the smallest window they fit in one.
  const Case cases[] = {{"default window", FindingsScreen::initialWidth, false},
                        {"smallest window", MainWindowScreen::minimumContentSize.width() - margins, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    FindingsScreen screen(host.fields(list, Fixtures::highDrainDetail()));
    showAtContentWidth(screen, c.contentWidth);
    const FindingsListCard* card = screen.listCard();
    const std::vector<FilterChipButton*>& chips = card->filterChips()->chips();
    ASSERT_EQ(chips.size(), labels.size());
    std::set<int> lines;
    for (size_t index = 0; index < chips.size(); ++index) {
      const FilterChipButton* chip = chips[index];
      SCOPED_TRACE(chip->text().toStdString());
      EXPECT_EQ(chip->text(), labels[index]);
      // Its whole text fits, and nothing around it cuts it off.
      EXPECT_GE(chip->width(), chip->sizeHint().width());
      EXPECT_EQ(chip->visibleRegion(), QRegion(chip->rect()));
      const QRect inCard(chip->mapTo(card, QPoint(0, 0)), chip->size());
      EXPECT_TRUE(card->contentsRect().contains(inCard)) << inCard.x() << "+" << inCard.width();
      const QRect inViewport(chip->mapTo(screen.viewport(), QPoint(0, 0)), chip->size());
      EXPECT_TRUE(screen.viewport()->rect().contains(inViewport));
      lines.insert(chip->y());
    }
    EXPECT_EQ(lines.size() == 1, c.oneLine);
    // The rows start below the last line of chips.
    ASSERT_FALSE(card->headers().empty());
    EXPECT_GT(card->headers().front()->mapTo(card, QPoint(0, 0)).y(),
              chips.back()->mapTo(card, QPoint(0, chips.back()->height())).y());
  }
}

TEST(FindingsScreenTest, AMessageShowsAloneWhileTheSelectionIsStillKept) {
  Host host;
  const StateMessage message{"Cannot read the findings", "The database is locked.", "exclamationmark.triangle",
                             std::nullopt};
  FindingsScreen screen(host.fields(Fixtures::findingsList(), Fixtures::highDrainDetail(), message));
  showAtContentWidth(screen, 800);
  ASSERT_NE(screen.noticeCard(), nullptr);
  EXPECT_EQ(screen.noticeCard()->message(), message);
  EXPECT_EQ(screen.listCard(), nullptr);
  EXPECT_EQ(screen.detailCard(), nullptr);
  EXPECT_EQ(screen.placeholderCard(), nullptr);
  EXPECT_EQ(host.selection, "bg");

  // Without the message the cards come back.
  screen.update(host.fields(Fixtures::findingsList(), Fixtures::highDrainDetail()));
  EXPECT_EQ(screen.noticeCard(), nullptr);
  EXPECT_NE(screen.listCard(), nullptr);
  EXPECT_NE(screen.detailCard(), nullptr);
}

TEST(FindingsScreenTest, SelectionUpkeepKeepsAListedFindingElseTakesTheFirstOrNone) {
  Host host;
  host.selection = "drain";
  FindingsScreen screen(host.fields(Fixtures::findingsList()));
  showAtContentWidth(screen, 800);
  EXPECT_EQ(host.selection, "drain");
  EXPECT_EQ(host.selectionWrites, 0);

  // A filter that hides it selects the first visible row.
  host.filter = FindingsFilter::only(FindingGroup::fixed);
  screen.update(host.fields(onlyGroup(Fixtures::findingsList(), FindingGroup::fixed)));
  EXPECT_EQ(host.selection, "disk");
  ASSERT_EQ(screen.listCard()->rows().size(), 1u);
  EXPECT_TRUE(screen.listCard()->rows()[0]->fields().isSelected);

  // The same ids again change nothing, even after the host moved it.
  host.selection = "elsewhere";
  screen.update(host.fields(onlyGroup(Fixtures::findingsList(), FindingGroup::fixed)));
  EXPECT_EQ(host.selection, "elsewhere");

  // An empty list clears it; the detail area asks for a selection.
  FindingsListContent empty = Fixtures::findingsList();
  empty.sections.clear();
  screen.update(host.fields(empty));
  EXPECT_EQ(host.selection, std::nullopt);
  ASSERT_NE(screen.placeholderCard(), nullptr);
  const auto placeholderTexts = screen.placeholderCard()->findChildren<TextLabel*>();
  ASSERT_EQ(placeholderTexts.size(), 2);
  EXPECT_EQ(placeholderTexts[0]->text(), QStringLiteral("Select a finding"));
  EXPECT_EQ(placeholderTexts[1]->text(),
            QStringLiteral("Its evidence, cost and advice appear here, with a prompt for your agent."));

  EXPECT_EQ(FindingsScreen::keptSelection("b", {"a", "b"}), "b");
  EXPECT_EQ(FindingsScreen::keptSelection(std::nullopt, {"a", "b"}), "a");
  EXPECT_EQ(FindingsScreen::keptSelection("c", {}), std::nullopt);
}

TEST(FindingsScreenTest, ArrowKeysMoveTheSelectionAndAreHandledOnlyWithRows) {
  Host host;
  FindingsListCard card(Fixtures::findingsList(), Binding<FindingsFilter>::to(host.filter),
                        Binding<std::optional<std::string>>::to(host.selection), {});
  EXPECT_TRUE(sendKey(card, Qt::Key_Down));
  EXPECT_EQ(host.selection, "bg");
  host.selection.reset();
  EXPECT_TRUE(sendKey(card, Qt::Key_Up));
  EXPECT_EQ(host.selection, "disk");
  // On the last row Down stays there and still counts as handled.
  EXPECT_TRUE(sendKey(card, Qt::Key_Down));
  EXPECT_EQ(host.selection, "disk");
  EXPECT_TRUE(sendKey(card, Qt::Key_Up));
  EXPECT_EQ(host.selection, "crash");
  EXPECT_TRUE(card.rows()[3]->fields().isSelected);
  // Other keys reach the parent.
  EXPECT_FALSE(sendKey(card, Qt::Key_Left));

  FindingsListContent empty = Fixtures::findingsList();
  empty.sections.clear();
  card.update(empty, Binding<FindingsFilter>::to(host.filter), Binding<std::optional<std::string>>::to(host.selection),
              {});
  EXPECT_FALSE(sendKey(card, Qt::Key_Down));
  EXPECT_EQ(host.selection, "crash");
}

TEST(FindingsScreenTest, AClickSelectsTheRowAndFocusesTheListInEitherLayout) {
  for (const int width : {800, 600}) {
    Host host;
    FindingsScreen screen(host.fields(Fixtures::findingsList(), Fixtures::highDrainDetail()));
    showAtContentWidth(screen, width);
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    FindingsListCard* list = screen.listCard();
    list->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(list->isFocused());
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    FindingListRow* row = list->rows()[2];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(host.selection, "drain") << width;
    EXPECT_TRUE(list->isFocused()) << width;
    // The rows show the focus, and the arrows work at once.
    EXPECT_TRUE(list->rows()[2]->fields().isFocused);
    EXPECT_TRUE(sendKey(*list, Qt::Key_Down));
    EXPECT_EQ(host.selection, "crash");
  }
}

// A long list in a short window, scrolled to its end: the finding picked
// there shows its detail in sight, beside the list or below it.
TEST(FindingsScreenTest, TheDetailOfAFindingPickedFarDownShowsWhereThePersonIsLooking) {
  const auto detailOf = [](const std::string& id) {
    FindingDetailContent detail = Fixtures::highDrainDetail();
    detail.id = id;
    return detail;
  };
  const auto settle = [] {
    for (int round = 0; round < 3; ++round) {
      QApplication::processEvents();
    }
  };
  // Its top in the upper half of the view.
  const auto inSight = [](const FindingsScreen& screen, const QWidget& widget) {
    const int top = widget.mapTo(screen.viewport(), QPoint(0, 0)).y();
    return top >= 0 && top < screen.viewport()->height() / 2;
  };
  struct Case {
    const char* what;
    int contentWidth;
    bool sideBySide;
  };
  for (const Case& c : {Case{"side by side", 800, true}, Case{"stacked", 600, false}}) {
    SCOPED_TRACE(c.what);
    Host host;
    host.selection = "bg";
    const FindingsListContent list = Fixtures::findingsListLong();
    FindingsScreen screen(host.fields(list, detailOf("bg")));
    screen.resize(c.contentWidth + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 300);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    settle();
    ASSERT_EQ(screen.isSideBySide(), c.sideBySide);
    // A row halfway down (of the ended group) at the top of the view, the
    // detail out of sight.
    const std::string id = "service";
    const std::vector<std::string> ids = screen.listCard()->rowIDs();
    const size_t index = static_cast<size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    ASSERT_EQ(index, ids.size() / 2);
    FindingListRow* row = screen.listCard()->rows()[index];
    QScrollBar* bar = screen.verticalScrollBar();
    bar->setValue(row->mapTo(screen.widget(), QPoint(0, 0)).y() - ScreenScroll::contentMargins.top());
    ASSERT_GT(bar->value(), 0);
    ASSERT_FALSE(inSight(screen, *screen.detailCard()));
    const auto rowInView = [&screen](const QWidget& widget) {
      return screen.viewport()->rect().contains(QRect(widget.mapTo(screen.viewport(), QPoint(0, 0)), widget.size()));
    };
    ASSERT_TRUE(rowInView(*row));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_EQ(host.selection, id);
    screen.update(host.fields(list, detailOf(id)));
    settle();
    ASSERT_NE(screen.detailCard(), nullptr);
    EXPECT_TRUE(inSight(screen, *screen.detailCard()));
    if (!c.sideBySide) {
      continue;
    }
    // The list stays where it was.
    EXPECT_TRUE(rowInView(*screen.listCard()->rows()[index]));
    EXPECT_GT(screen.detailOffset(), 0);

    // Back at the top, a filter that keeps the finding brings its detail
    // along.
    bar->setValue(0);
    settle();
    host.filter = FindingsFilter::only(FindingGroup::ended);
    screen.update(host.fields(onlyGroup(list, FindingGroup::ended), detailOf(id)));
    settle();
    EXPECT_EQ(screen.detailOffset(), 0);
    EXPECT_TRUE(inSight(screen, *screen.detailCard()));
  }
}

// The long sample list with each item repeated `copies` times, each under an
// id of its own.
FindingsListContent repeatedList(int copies) {
  FindingsListContent list = Fixtures::findingsListLong();
  for (FindingsListContent::Section& section : list.sections) {
    std::vector<FindingListItem> items;
    for (int copy = 0; copy < copies; ++copy) {
      for (FindingListItem item : section.items) {
        item.id += "-" + std::to_string(copy);
        items.push_back(std::move(item));
      }
    }
    section.items = std::move(items);
  }
  return list;
}

// A long list in a short window, scrolled away from its selection: each key
// that moves the selection, and a link that moves it, brings the selected row
// wholly into view, in either layout.
TEST(FindingsScreenTest, ASelectionMovedByKeysOrALinkIsScrolledIntoView) {
  const FindingsListContent list = repeatedList(8);
  const std::vector<std::string> ids = list.itemIDs();
  ASSERT_EQ(ids.size(), 120u);
  struct Step {
    Qt::Key key;
    // Whether the selection moved as the key says, by index.
    std::function<bool(std::ptrdiff_t before, std::ptrdiff_t after)> moved;
  };
  const std::ptrdiff_t last = std::ptrdiff_t(ids.size()) - 1;
  const std::vector<Step> steps{
      {Qt::Key_Down, [](auto before, auto after) { return after == before + 1; }},
      {Qt::Key_Down, [](auto before, auto after) { return after == before + 1; }},
      {Qt::Key_Up, [](auto before, auto after) { return after == before - 1; }},
      {Qt::Key_End, [last](auto, auto after) { return after == last; }},
      {Qt::Key_Home, [](auto, auto after) { return after == 0; }},
      {Qt::Key_PageDown, [](auto before, auto after) { return after > before + 1; }},
      {Qt::Key_PageDown, [](auto before, auto after) { return after > before + 1; }},
      {Qt::Key_PageUp, [](auto before, auto after) { return after < before - 1; }},
  };
  for (const int width : {800, 600}) {
    SCOPED_TRACE(width);
    Host host;
    host.selection = ids[3];
    FindingsScreen screen(host.fields(list, Fixtures::highDrainDetail()));
    screen.resize(width + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QApplication::processEvents();
    FindingsListCard* card = screen.listCard();
    const auto index = [&] {
      return std::find(ids.begin(), ids.end(), host.selection.value_or("")) - ids.begin();
    };
    const auto selectedRowInView = [&] {
      const FindingListRow* row = card->row(host.selection.value_or(""));
      return row != nullptr &&
             screen.viewport()->rect().contains(QRect(row->mapTo(screen.viewport(), QPoint(0, 0)), row->size()));
    };
    ASSERT_TRUE(selectedRowInView());
    QScrollBar* bar = screen.verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_FALSE(selectedRowInView());
    for (const Step& step : steps) {
      SCOPED_TRACE(static_cast<int>(step.key));
      const std::ptrdiff_t before = index();
      QTest::keyClick(card, step.key);
      QApplication::processEvents();
      EXPECT_TRUE(step.moved(before, index())) << before << " to " << index();
      EXPECT_TRUE(selectedRowInView());
    }

    // A link far down, the list scrolled to its top.
    bar->setValue(0);
    host.selection = ids[100];
    screen.update(host.fields(list, Fixtures::highDrainDetail()));
    QApplication::processEvents();
    EXPECT_TRUE(selectedRowInView());
    // A click keeps the view where it is (side by side) and the row in it.
    FindingListRow* row = card->row(ids[99]);
    ASSERT_NE(row, nullptr);
    const int scrolled = bar->value();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(host.selection, ids[99]);
    if (screen.isSideBySide()) {
      EXPECT_EQ(bar->value(), scrolled);
    }
  }
}

// A link to a finding that is not here, while another finding was open and
// the list scrolled: the detail area says so in place of "Select a finding",
// in sight in either layout, and no finding is picked in its place, neither
// then, nor when the list changes, nor by a screen shown with the notice.
TEST(FindingsScreenTest, AMissingLinkedFindingIsSaidInTheDetailAreaAndNoFindingIsPickedForIt) {
  const std::string notice = "Finding sleep-0000000000 is not among the findings in the last 7 days.";
  const auto settle = [] {
    for (int round = 0; round < 3; ++round) {
      QApplication::processEvents();
    }
  };
  const auto withNotice = [&notice](FindingsScreen::Fields fields) {
    fields.missingNotice = notice;
    return fields;
  };
  const auto says = [&notice](const FindingsScreen& screen) {
    if (screen.placeholderCard() == nullptr) {
      return false;
    }
    const auto labels = screen.placeholderCard()->findChildren<TextLabel*>();
    return labels.size() == 1 && labels[0]->text() == QString::fromStdString(notice);
  };
  const auto inView = [](const FindingsScreen& screen, const QWidget& widget) {
    return screen.viewport()->rect().contains(QRect(widget.mapTo(screen.viewport(), QPoint(0, 0)), widget.size()));
  };
  const FindingsListContent list = Fixtures::findingsListLong();
  for (const auto& [what, contentWidth] : {std::pair{"side by side", 800}, std::pair{"stacked", 600}}) {
    SCOPED_TRACE(what);
    Host host;
    host.selection = "bg";
    FindingDetailContent open = Fixtures::highDrainDetail();
    open.id = "bg";
    FindingsScreen screen(host.fields(list, open));
    screen.resize(contentWidth + ScreenScroll::contentMargins.left() + ScreenScroll::contentMargins.right(), 400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    settle();
    screen.verticalScrollBar()->setValue(screen.verticalScrollBar()->maximum() / 2);
    settle();

    // The model dropped the selection with the link.
    host.selection.reset();
    const int writes = host.selectionWrites;
    screen.update(withNotice(host.fields(list)));
    EXPECT_EQ(screen.detailCard(), nullptr);
    ASSERT_TRUE(says(screen));
    settle();
    EXPECT_TRUE(inView(screen, *screen.placeholderCard()));
    EXPECT_EQ(host.selection, std::nullopt);
    for (FindingListRow* row : screen.listCard()->rows()) {
      EXPECT_FALSE(row->fields().isSelected);
    }

    // A new run's list picks nothing either.
    FindingsListContent fewer = list;
    fewer.sections.front().items.pop_back();
    screen.update(withNotice(host.fields(fewer)));
    settle();
    EXPECT_EQ(host.selection, std::nullopt);
    EXPECT_EQ(host.selectionWrites, writes);
    EXPECT_TRUE(says(screen));

    // The person picks a finding: its detail takes the area.
    FindingListRow* row = screen.listCard()->rows().front();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(host.selection);
    FindingDetailContent picked = Fixtures::highDrainDetail();
    picked.id = *host.selection;
    screen.update(withNotice(host.fields(fewer, picked)));
    EXPECT_NE(screen.detailCard(), nullptr);
    EXPECT_FALSE(says(screen));
  }

  Host fresh;
  FindingsScreen shownWithIt(withNotice(fresh.fields(list)));
  showAtContentWidth(shownWithIt, 600);
  EXPECT_EQ(fresh.selection, std::nullopt);
  EXPECT_EQ(fresh.selectionWrites, 0);
  EXPECT_TRUE(says(shownWithIt));
}

TEST(FindingsScreenTest, RowsHeadersFootnotesAndTheEmptyLine) {
  Host host;
  FindingsListContent list = Fixtures::findingsList();
  FindingListItem ignored = list.sections[1].items[0];
  ignored.id = "ignored";
  ignored.group = FindingGroup::ignored;
  list.sections.push_back({FindingGroup::ignored, {ignored}});
  FindingsListCard card(list, Binding<FindingsFilter>::to(host.filter),
                        Binding<std::optional<std::string>>::to(host.selection), {"Could not save the status."});
  EXPECT_EQ(texts(card.headers()), (std::vector<QString>{"Open", "Ended", "Resolved", "Ignored"}));
  ASSERT_EQ(card.rows().size(), 6u);
  EXPECT_EQ(card.rows()[0]->fields().tone, FindingListRow::Tone::open);
  EXPECT_EQ(card.rows()[2]->fields().tone, FindingListRow::Tone::ended);
  EXPECT_EQ(card.rows()[4]->fields().tone, FindingListRow::Tone::fixed);
  EXPECT_EQ(card.rows()[5]->fields().tone, FindingListRow::Tone::ended);
  EXPECT_EQ(card.rows()[4]->fields().badge, QStringLiteral("1 note"));
  EXPECT_EQ(card.rows()[4]->accessibleName(), QStringLiteral("Heavy disk writes"));
  EXPECT_EQ(texts(card.footnoteLabels()), (std::vector<QString>{"Could not save the status."}));
  ASSERT_EQ(card.filterChips()->chips().size(), 4u);
  EXPECT_EQ(card.filterChips()->chips()[1]->text(), QStringLiteral("Open 2"));
  EXPECT_TRUE(card.filterChips()->chips()[0]->isSelected());
  // A chip writes the filter and nothing else.
  card.filterChips()->chips()[2]->click();
  EXPECT_EQ(host.filter, FindingsFilter::only(FindingGroup::ended));
  EXPECT_EQ(host.selection, std::nullopt);

  FindingsListContent empty;
  empty.filters = list.filters;
  empty.emptyLine = "No findings in the last 7 days.";
  card.update(empty, Binding<FindingsFilter>::to(host.filter), Binding<std::optional<std::string>>::to(host.selection),
              {"Note one.", "Note two."});
  ASSERT_NE(card.emptyLineLabel(), nullptr);
  EXPECT_EQ(card.emptyLineLabel()->text(), QStringLiteral("No findings in the last 7 days."));
  EXPECT_TRUE(card.headers().empty());
  EXPECT_EQ(texts(card.footnoteLabels()), (std::vector<QString>{"Note one.", "Note two."}));
}

// A busy week lists hundreds of findings: the same list again keeps its rows
// and draws anew only those whose selection changed, with the new bindings.
TEST(FindingsScreenTest, TheSameListAgainKeepsItsRowsAndTakesTheNewBindings) {
  Host host;
  host.selection = "bg";
  FindingsListCard card(Fixtures::findingsList(), Binding<FindingsFilter>::to(host.filter),
                        Binding<std::optional<std::string>>::to(host.selection), {});
  const std::vector<FindingListRow*> before = card.rows();
  FilterChips<FindingsFilter>* chips = card.filterChips();
  ASSERT_EQ(before.size(), 5u);
  ASSERT_TRUE(before[0]->fields().isSelected);

  Host other;
  other.selection = "drain";
  card.update(Fixtures::findingsList(), Binding<FindingsFilter>::to(other.filter),
              Binding<std::optional<std::string>>::to(other.selection), {});
  EXPECT_EQ(card.filterChips(), chips);
  ASSERT_EQ(card.rows().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const bool changed = i == 0 || i == 2;
    EXPECT_EQ(card.rows()[i] == before[i], !changed) << i;
    EXPECT_EQ(card.rows()[i]->fields().isSelected, i == 2) << i;
  }
  // The chips and the keys write to the new bindings.
  card.filterChips()->chips()[1]->click();
  EXPECT_EQ(other.filter, FindingsFilter::only(FindingGroup::open));
  EXPECT_EQ(host.filter, FindingsFilter::all());
  EXPECT_TRUE(sendKey(card, Qt::Key_Down));
  EXPECT_EQ(other.selection, "crash");
  EXPECT_EQ(host.selection, "bg");

  // New footnotes or items build the list anew.
  card.update(Fixtures::findingsList(), Binding<FindingsFilter>::to(other.filter),
              Binding<std::optional<std::string>>::to(other.selection), {"Could not save the status."});
  EXPECT_EQ(texts(card.footnoteLabels()), (std::vector<QString>{"Could not save the status."}));
  EXPECT_NE(card.filterChips(), chips);
}

TEST(FindingsScreenTest, NewDetailContentKeepsTheCardAndItsFlags) {
  Host host;
  host.selection = "bg";
  FindingsScreen screen(host.fields(Fixtures::findingsList(), Fixtures::highDrainDetail()));
  showAtContentWidth(screen, 800);
  FindingDetailCard* card = screen.detailCard();
  card->setShowsDetails(true);
  screen.update(host.fields(Fixtures::findingsList(), Fixtures::fastDrainDetail()));
  EXPECT_EQ(screen.detailCard(), card);
  EXPECT_EQ(card->content().id, "drain");
  EXPECT_TRUE(card->showsDetails());
}

}  // namespace findings_screen_test
