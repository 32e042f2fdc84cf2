/*
 * Checks the consumer list row and its header. ConsumerRowView takes a Fields value and builds a
 * main line with icon, name, figure columns and a chevron space. When expanded and there is
 * something to show, the row also builds an explanation box and one line per process. The header
 * lines its titles up with the row's figure columns from the trailing edge. Other tests cover how
 * the explanation is split into coloured runs, the selection outline, which clicks tap, and the
 * single accessible element the row presents.
 */
#include "design/ConsumerParts.h"

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "tests/design/RowTestSupport.h"
#include "tests/support/qt/WidgetRender.h"

namespace consumer_parts_test {

using RowTest::geometryIn;
using RowTest::layOut;
using RowTest::lineText;

// Every row built here has the same name, value and 0.6 share, and differs only in what the test
// passes in.
ConsumerRowView::Fields consumer(std::optional<QString> explanation, std::vector<SubRowValue> processes,
                                 bool expanded, bool selected, std::function<void()> onTap = {}) {
  ConsumerRowView::Fields fields;
  fields.icon = GroupIcon::symbol("gearshape");
  fields.name = "WindowServer";
  fields.subtitle = "Draws the screen";
  fields.value = "42 min";
  fields.fraction = 0.6;
  fields.explanation = std::move(explanation);
  fields.processes = std::move(processes);
  fields.isExpanded = expanded;
  fields.isSelected = selected;
  fields.onTap = std::move(onTap);
  return fields;
}

TEST(ConsumerPartsTest, TheSystemPartSentenceIsSetApartOnlyAtTheEnd) {
  const QString sentence = QStringLiteral("Part of the system · can't be quit.");
  EXPECT_EQ(ConsumerRowView::systemPartSentence(), sentence);
  struct Case {
    QString explanation;
    std::vector<TextRun> runs;
  };
  // Traced cases: the system sentence is split off into a secondary run only when it ends the
  // text; text after it keeps everything in one label run, and an empty or sentence-only text
  // still starts with a label run, here empty.
  const std::vector<Case> cases{
      {sentence, {{"", &Palette::label()}, {sentence, &Palette::secondaryLabel()}}},
      {"Draws every window. " + sentence,
       {{"Draws every window. ", &Palette::label()}, {sentence, &Palette::secondaryLabel()}}},
      {sentence + " Really.", {{sentence + " Really.", &Palette::label()}}},
      {"Draws every window.", {{"Draws every window.", &Palette::label()}}},
      {"", {{"", &Palette::label()}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsumerRowView::explanationRuns(c.explanation), c.runs) << c.explanation.toStdString();
  }
}

TEST(ConsumerPartsTest, ChevronIsInvisibleWithNothingToUnfoldAndKeepsItsRoom) {
  // The chevron is invisible only when both flags are false; either one alone shows it.
  EXPECT_EQ(ConsumerRowView::chevronOpacity(false, false), 0);
  EXPECT_EQ(ConsumerRowView::chevronOpacity(true, false), 1);
  EXPECT_EQ(ConsumerRowView::chevronOpacity(false, true), 1);

  // bare is expanded but has nothing to unfold, so its chevron hides; full is folded but has an
  // explanation, so its chevron shows.
  ConsumerRowView bare(consumer(std::nullopt, {}, true, false));
  ConsumerRowView full(consumer(QStringLiteral("Draws every window."), {}, false, false));
  layOut(bare, 700);
  layOut(full, 700);
  EXPECT_EQ(bare.chevron().opacity(), 0);
  EXPECT_EQ(full.chevron().opacity(), 1);
  // Same room, so the figure columns line up.
  EXPECT_EQ(geometryIn(bare, bare.chevron()), geometryIn(full, full.chevron()));
  EXPECT_EQ(geometryIn(bare, *lineText(bare, "42 min")), geometryIn(full, *lineText(full, "42 min")));
  // Expanded without anything to show: the main line alone.
  EXPECT_EQ(bare.explanationText(), nullptr);
  EXPECT_TRUE(bare.processLines().empty());
  // The height is the main line plus 8 px.
  EXPECT_EQ(bare.height(), bare.mainLine().height() + 8);
}

TEST(ConsumerPartsTest, ExpandedRowShowsTheExplanationBoxThenTheProcessLines) {
  const QString explanation = QStringLiteral("Draws every window. Part of the system · can't be quit.");
  // Both process lines share the id "1"; duplicate ids are kept, not merged.
  ConsumerRowView row(consumer(explanation,
                               {{"1", "WindowServer", "40 min", std::nullopt}, {"1", "WindowServer", "2 min", std::nullopt}},
                               true, false));
  layOut(row, 700);
  ASSERT_NE(row.explanationText(), nullptr);
  EXPECT_EQ(row.explanationText()->runs(), ConsumerRowView::explanationRuns(explanation));
  EXPECT_EQ(row.explanationText()->text(), explanation);
  const QRect box = geometryIn(row, *row.explanationText()->parentWidget());
  // The box starts 8 + 38 px from the left, ends 8 px short of the right edge (right() is
  // inclusive), and its text is inset a further 10 px.
  EXPECT_EQ(box.left(), 8 + 38);
  EXPECT_EQ(box.right(), 700 - 8 - 1);
  EXPECT_EQ(geometryIn(row, *row.explanationText()).left(), 8 + 38 + 10);
  // Two lines with the same id, both shown, in order, below the box.
  const std::vector<QWidget*> lines = row.processLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0]->y(), box.bottom());
  EXPECT_LT(lines[0]->y(), lines[1]->y());
  EXPECT_NE(lineText(*lines[1], "2 min"), nullptr);
  // Each process name is indented 38 px inside its line.
  EXPECT_EQ(geometryIn(row, *lines[0]).left() + 38, geometryIn(row, *lineText(*lines[0], "WindowServer")).left());
  // The row stays one element: the selection and button traits, no hint.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
  // No accessible children, so assistive tools read the whole row, explanation included, as one
  // button.
  EXPECT_EQ(element->childCount(), 0);
  EXPECT_EQ(element->role(), QAccessible::Button);
  EXPECT_TRUE(element->text(QAccessible::Description).isEmpty());
  EXPECT_TRUE(element->text(QAccessible::Name).contains(explanation));
}

TEST(ConsumerPartsTest, FigureColumnsLineUpFromTheTrailingEdge) {
  ConsumerRowView::Fields fields = consumer(std::nullopt,
                                            {{"a", "helper", "3 min", QStringLiteral("1.2 GB")},
                                             {"b", "worker", "1 min", std::nullopt}},
                                            true, false);
  ConsumerRowView one(fields);
  layOut(one, 700);
  // One figure column on the main line; the line with a secondary value of its
  // own still shows it, in the column left of the chevron space.
  EXPECT_EQ(one.mainLine().findChildren<LineText*>().size(), 3u);
  const std::vector<QWidget*> lines = one.processLines();
  const QRect main = geometryIn(one, *lineText(one.mainLine(), "42 min"));
  const QRect own = geometryIn(one, *lineText(*lines[0], "1.2 GB"));
  EXPECT_EQ(own.right(), main.right());
  EXPECT_EQ(own.width(), 76);
  EXPECT_EQ(geometryIn(one, *lineText(*lines[1], "1 min")).right(), main.right());

  fields.secondaryValue = QStringLiteral("3.4 GB");
  ConsumerRowView two(fields);
  layOut(two, 700);
  const QRect second = geometryIn(two, *lineText(two.mainLine(), "3.4 GB"));
  const QRect first = geometryIn(two, *lineText(two.mainLine(), "42 min"));
  // With a second figure, the two columns are 10 px apart; right() is inclusive, hence the extra
  // 1.
  EXPECT_EQ(second.left() - first.right() - 1, 10);
  EXPECT_EQ(lineText(two.mainLine(), "3.4 GB")->look().color, &Palette::secondaryLabel());
  // The bar is 150 px wide here.
  EXPECT_EQ(geometryIn(two, two.bar()).width(), 150);

  ConsumerListHeader header({"Energy", "Memory"});
  layOut(header, 700);
  // The header's titles share the row's right edges, the second title with the second column, and
  // its accessible name joins them with ", ".
  EXPECT_EQ(geometryIn(header, *lineText(header, "Memory")).right(), second.right());
  EXPECT_EQ(geometryIn(header, *lineText(header, "Energy")).right(), first.right());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&header)->text(QAccessible::Name),
            QStringLiteral("Energy, Memory"));
  ConsumerListHeader empty({});
  EXPECT_TRUE(empty.findChildren<LineText*>().isEmpty());
  // An empty header has no titles but keeps the chevron space, so its width matches the rows.
  EXPECT_EQ(empty.findChildren<ConsumerChevronSpace*>().size(), 1);
}

TEST(ConsumerPartsTest, OutlineWhenSelectedAndNeverAFill) {
  for (bool expanded : {false, true}) {
    ConsumerRowView selected(consumer(QStringLiteral("x"), {}, expanded, true));
    // Selected rows draw only an outline in the data colour at 0.45 opacity, expanded or not;
    // unselected rows draw nothing.
    EXPECT_EQ(selected.drawnBackground().border, &Palette::data());
    EXPECT_EQ(selected.drawnBackground().borderOpacity, 0.45);
    EXPECT_EQ(selected.drawnBackground().fill, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&selected)->state().selected);
    ConsumerRowView plain(consumer(QStringLiteral("x"), {}, expanded, false));
    EXPECT_TRUE(plain.drawnBackground().isEmpty());
  }
}

TEST(ConsumerPartsTest, AClickOnTheMainLineTapsOnceAndTheBarShowsTheShare) {
  int taps = 0;
  ConsumerRowView::Fields fields = consumer(std::nullopt, {{"a", "helper", "3 min", std::nullopt}}, true, false,
                                            [&taps] { ++taps; });
  fields.fraction = 0;
  ConsumerRowView row(std::move(fields));
  layOut(row, 700);
  // A click on the bar and one near the main line's top edge each tap once; a click on a process
  // line does not tap.
  QTest::mouseClick(&row.mainLine(), Qt::LeftButton, {}, geometryIn(row.mainLine(), row.bar()).center());
  QTest::mouseClick(&row.mainLine(), Qt::LeftButton, {}, QPoint(200, 2));
  EXPECT_EQ(taps, 2);
  QTest::mouseClick(row.processLines()[0], Qt::LeftButton, {}, QPoint(100, 5));
  EXPECT_EQ(taps, 2);
  // Even with a share of 0, the bar fills 8 px.
  EXPECT_EQ(ProportionBar::fillWidth(row.bar().width(), row.bar().fraction()), 8);
}

TEST(ConsumerPartsTest, RenderOfTheConsumerList) {
  // On a card, as in the window.
  Backdrop sheet;
  // The backdrop's card fill stands behind the rows, as in the window.
  sheet.setBackground({.fill = &Palette::windowCard()});
  auto* column = new QVBoxLayout(&sheet);
  column->setSpacing(4);
  column->addWidget(new ConsumerListHeader({"Energy", "CPU"}));
  ConsumerRowView::Fields leader = consumer(
      QStringLiteral("Draws every window on the screen, and the more windows move the more it works. "
                     "Part of the system · can't be quit."),
      {{"1", "WindowServer", "40 min", QStringLiteral("12 %")}, {"2", "WindowServer (helper)", "2 min", std::nullopt}},
      true, true);
  leader.isLeader = true;
  leader.secondaryValue = QStringLiteral("31 %");
  column->addWidget(new ConsumerRowView(leader));
  ConsumerRowView::Fields other = consumer(std::nullopt, {}, false, false);
  other.name = "Safari";
  other.subtitle = "3 processes";
  other.fraction = 0.2;
  other.secondaryValue = QStringLiteral("4 %");
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(40, 120, 220));
  other.icon = GroupIcon::image(picture);
  column->addWidget(new ConsumerRowView(other));
  // The height comes from heightForWidth at 700 px, since the wrapped explanation makes the height
  // depend on the width.
  sheet.resize(700, sheet.heightForWidth(700));
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "consumer-parts");
  EXPECT_EQ(renders.light.width(), 700);
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace consumer_parts_test
