/*
 * Tests FindingFacts, which turns a FindingDetailContent into titled tables of QLabel cells, and
 * FindingPeriodChart, which shows a finding's power chart in a hidden, loading or ready state. The
 * local `cells` helper flattens a table into its texts so a whole table is compared in one
 * expectation. The facts tests check which blocks appear and in what order, how each content tuple
 * maps to cells, where the processes note goes, and that short cells stay on one line at the
 * card's width. The chart tests check visibility, fixed heights, the placeholder taking the
 * chart's place, and the scale, domain and end labels drawn from the content.
 */
#include "screens/FindingFacts.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/LineText.h"
#include "design/PowerChart.h"
#include "design/TextLabel.h"
#include "screens/FindingPeriodChart.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "tests/design/RowTestSupport.h"

namespace finding_facts_test {

// Keeps row order and cell order, so EXPECT_EQ compares whole tables; every cell pointer is
// dereferenced, so a table must hold no null cells.
std::vector<std::vector<QString>> cells(const FindingFacts::Table& table) {
  std::vector<std::vector<QString>> rows;
  for (const auto& row : table.rows) {
    std::vector<QString> texts;
    for (const QLabel* cell : row) {
      texts.push_back(cell->text());
    }
    rows.push_back(texts);
  }
  return rows;
}

// A bare detail still gets the first block, whose title is the empty string, holding the rule row;
// each filled list adds its own titled block after it, in the fixed order checked below.
TEST(FindingFactsTest, ShowsTheFactsAlwaysAndOtherBlocksOnlyWithEntries) {
  const FindingFacts bare(Fixtures::diskWritesDetail());
  EXPECT_EQ(bare.blockTitles(), (std::vector<std::string>{""}));
  ASSERT_EQ(bare.tables().size(), 1u);
  EXPECT_EQ(cells(bare.tables()[0]), (std::vector<std::vector<QString>>{{"Rule", "heavy-disk-writes"}}));

  FindingDetailContent content = Fixtures::diskWritesDetail();
  // Evidence tuples carry four fields but only the last three become cells: {"written", "Written",
  // "41 GB", "≥ 10 GB"} becomes the row {"Written", "41 GB", "≥ 10 GB"}.
  content.evidence = {{"written", "Written", "41 GB", "≥ 10 GB"}};
  // Related apps likewise drop their first field, and the empty optional last field of the second
  // app becomes an empty-text cell rather than a missing one.
  content.relatedApps = {{"xcode", "Xcode", "Top writer", "41 GB", "98%"}, {"sim", "Simulator", "Writer", "1 GB", {}}};
  content.processes = {{"XCBBuildService", "12 pids", "1h 2m", "30 GB", "2.1 GB"}};
  content.history = {"2026-11-10 18:02 · resolved by claude-code (CLI)"};
  // A query keeps its first field as the title label and its third as the command label; the
  // middle field shows in neither.
  content.queries = {{"Writes per hour", "SELECT 1", "sqlite3 -readonly db 'SELECT 1'"}};
  const FindingFacts facts(content);
  EXPECT_EQ(facts.blockTitles(), (std::vector<std::string>{"", "Evidence", "Related apps", "Recorded processes",
                                                           "Status history", "Reproduce"}));
  EXPECT_EQ(cells(facts.tables()[1]), (std::vector<std::vector<QString>>{{"Written", "41 GB", "≥ 10 GB"}}));
  EXPECT_EQ(cells(facts.tables()[2]), (std::vector<std::vector<QString>>{{"Xcode", "Top writer", "41 GB", "98%"},
                                                                         {"Simulator", "Writer", "1 GB", ""}}));
  EXPECT_EQ(cells(facts.tables()[3]),
            (std::vector<std::vector<QString>>{{"XCBBuildService", "12 pids", "1h 2m", "30 GB", "2.1 GB"}}));
  ASSERT_EQ(facts.historyLines().size(), 1u);
  EXPECT_EQ(facts.historyLines()[0]->text(), QStringLiteral("2026-11-10 18:02 · resolved by claude-code (CLI)"));
  ASSERT_EQ(facts.reproduce().size(), 1u);
  EXPECT_EQ(facts.reproduce()[0].first->text(), QStringLiteral("Writes per hour"));
  const QLabel* command = facts.reproduce()[0].second;
  EXPECT_EQ(command->text(), QStringLiteral("sqlite3 -readonly db 'SELECT 1'"));
  // QFontInfo reports the font actually resolved, so this proves the command is drawn in a
  // monospace face and not just that a fixed-pitch family was requested.
  EXPECT_TRUE(QFontInfo(command->font()).fixedPitch());
  EXPECT_EQ(command->font().pixelSize(), 11);
  // Every cell is plain text the reader can select.
  for (const FindingFacts::Table& table : facts.tables()) {
    for (const auto& row : table.rows) {
      for (const QLabel* cell : row) {
        EXPECT_EQ(cell->textFormat(), Qt::PlainText);
        EXPECT_TRUE(cell->textInteractionFlags() & Qt::TextSelectableByMouse);
      }
    }
  }
}

// While the processes are read (or when they cannot be), their block says
// so where the table comes; once read, the table stands alone.
TEST(FindingFactsTest, TheProcessesNoteStandsWhereTheirTableComes) {
  // With a note and no process rows the block is still titled "Recorded processes", and the note
  // label stands in that block.
  FindingDetailContent content = Fixtures::diskWritesDetail();
  content.processesNote = "Reading the recorded processes…";
  const FindingFacts reading(content);
  EXPECT_EQ(reading.blockTitles(), (std::vector<std::string>{"", "Recorded processes"}));
  ASSERT_NE(reading.processesNote(), nullptr);
  EXPECT_EQ(reading.processesNote()->text(), QStringLiteral("Reading the recorded processes…"));

  // Once the note is cleared and rows are given, the block keeps the same title but holds no note
  // label.
  content.processesNote.reset();
  content.processes = {{"XCBBuildService", "12 pids", "1h 2m", "30 GB", "2.1 GB"}};
  const FindingFacts read(content);
  EXPECT_EQ(read.blockTitles(), (std::vector<std::string>{"", "Recorded processes"}));
  EXPECT_EQ(read.processesNote(), nullptr);
}

TEST(FindingFactsTest, ShortCellsKeepOneLineAndProcessesHaveColumnHeadings) {
  // The facts as wide as in the detail card at the default window and at the
  // smallest one.
  FindingFacts facts(Fixtures::longTextsDetail());
  // Lays the facts out 588 wide so that each cell gets a real width before heightForWidth is asked
  // below.
  RowTest::layOut(facts, 588);
  ASSERT_EQ(facts.tables().size(), 4u);
  EXPECT_EQ(facts.tables()[3].title, "Recorded processes");
  std::vector<QString> headings;
  for (const TextLabel* heading : facts.tables()[3].headings) {
    headings.push_back(heading->text());
  }
  EXPECT_EQ(headings, (std::vector<QString>{"Process", "PIDs", "CPU time", "Written", "Peak memory"}));
  // The evidence table has no heading row; among these tables only the processes one is shown with
  // headings.
  EXPECT_TRUE(facts.tables()[1].headings.empty());
  // Evidence labels, roles and pid counts read on one line while the row has room.
  for (size_t table = 1; table < facts.tables().size(); ++table) {
    for (const auto& row : facts.tables()[table].rows) {
      for (const QLabel* cell : row) {
        // Equal heights at the cell's own width and at unlimited width mean the text does not wrap
        // where it sits.
        EXPECT_EQ(cell->heightForWidth(cell->width()), cell->heightForWidth(QWIDGETSIZE_MAX))
            << cell->text().toStdString() << " at " << cell->width();
      }
    }
  }
}

// std::get throws std::bad_variant_access if the fixture's chart ever stops being in the ready
// state.
FindingChartContent readyChart() {
  return std::get<FindingChartReady>(Fixtures::highDrainDetail().chart).content;
}

TEST(FindingPeriodChartTest, HiddenAndLoadingStates) {
  QWidget card;
  // The layout belongs to `card`, so both charts become its children and are deleted with it;
  // isVisibleTo is checked against `card`, which is never shown.
  auto* column = new QVBoxLayout(&card);
  auto* hidden = new FindingPeriodChart(FindingChartHidden{});
  auto* loading = new FindingPeriodChart(FindingChartLoading{});
  column->addWidget(hidden);
  column->addWidget(loading);
  // A hidden chart builds no title label at all.
  EXPECT_FALSE(hidden->isVisibleTo(&card));
  EXPECT_EQ(hidden->titleLabel(), nullptr);

  EXPECT_TRUE(loading->isVisibleTo(&card));
  ASSERT_NE(loading->titleLabel(), nullptr);
  EXPECT_EQ(loading->titleLabel()->text(), QStringLiteral("Power over its period"));
  // Loading shows the title with a single space as the second line and a blank fixed at 136 pixels
  // high in place of a chart.
  EXPECT_EQ(loading->secondLine()->text(), QStringLiteral(" "));
  ASSERT_NE(loading->blank(), nullptr);
  EXPECT_EQ(loading->blank()->minimumHeight(), 136);
  EXPECT_EQ(loading->blank()->maximumHeight(), 136);
  EXPECT_EQ(loading->chart(), nullptr);

  // Hidden and ready again in the same place.
  loading->setState(FindingChartHidden{});
  EXPECT_FALSE(loading->isVisibleTo(&card));
  loading->setState(FindingChartReady{readyChart()});
  EXPECT_TRUE(loading->isVisibleTo(&card));
  EXPECT_NE(loading->chart(), nullptr);
}

// A placeholder takes the second line, and neither a chart nor its scale labels are built.
TEST(FindingPeriodChartTest, APlaceholderReplacesTheChart) {
  FindingChartContent content = readyChart();
  content.placeholder = "No power readings in this period.";
  FindingPeriodChart chart(FindingChartReady{content});
  EXPECT_EQ(chart.titleLabel()->text(), QStringLiteral("Power over its period"));
  EXPECT_EQ(chart.secondLine()->text(), QStringLiteral("No power readings in this period."));
  EXPECT_EQ(chart.chart(), nullptr);
  EXPECT_EQ(chart.scaleTop(), nullptr);

  // With neither placeholder nor subtitle the second line falls back to a single space.
  content.placeholder.reset();
  content.subtitle.reset();
  FindingPeriodChart plain(FindingChartReady{content});
  EXPECT_EQ(plain.secondLine()->text(), QStringLiteral(" "));
}

TEST(FindingPeriodChartTest, ReadyChartDrawsTheSeriesOnItsScale) {
  const FindingChartContent content = readyChart();
  FindingPeriodChart view(FindingChartReady{content});
  ASSERT_NE(view.chart(), nullptr);
  EXPECT_EQ(view.secondLine()->text(), QString::fromStdString(*content.subtitle));
  // The ready chart is capped at 116 pixels, and its accessible name is the content's summary.
  EXPECT_EQ(view.chart()->maximumHeight(), 116);
  EXPECT_EQ(view.chart()->accessibleName(), QString::fromStdString(content.summary));
  const PowerChartFields& fields = view.chart()->fields();
  // Points map one to one onto the series, and the domain and band start are the content's dates
  // as Unix seconds.
  ASSERT_EQ(fields.points.size(), content.series.size());
  EXPECT_EQ(fields.points[3].watts, content.series[3].watts);
  EXPECT_EQ(fields.domain.lower, unixSeconds(content.start));
  EXPECT_EQ(fields.domain.upper, unixSeconds(content.end));
  ASSERT_TRUE(fields.band);
  EXPECT_EQ(fields.band->start, unixSeconds(content.bandStart));
  EXPECT_TRUE(fields.showsEndDot);
  EXPECT_FALSE(fields.isInteractive());
  EXPECT_FALSE(fields.reference);
  // 8.1 W × up to 1.09 × 1.15 rounds up to 15 W.
  EXPECT_EQ(fields.maximum, FindingPeriodChart::scaleMaximum(content));
  // The top label is the scale maximum with no decimals plus " W"; the bottom label is a plain
  // "0".
  EXPECT_EQ(view.scaleTop()->text(), QStringLiteral("%1 W").arg(fields.maximum, 0, 'f', 0));
  EXPECT_EQ(view.scaleBottom()->text(), QStringLiteral("0"));
  // The static_cast relies on the end and start labels being LineText; the end label is set at
  // weight 600 and the start label at 400.
  EXPECT_EQ(static_cast<LineText*>(view.endLabel())->text(), QStringLiteral("Now"));
  EXPECT_EQ(static_cast<LineText*>(view.endLabel())->look().style.weight, 600);
  EXPECT_EQ(static_cast<LineText*>(view.startLabel())->look().style.weight, 400);

  // A short series still spans a minute from its start; a low one keeps the
  // 5 W floor.
  FindingChartContent shortChart = content;
  // The end is only 10 seconds after the start, yet the domain reaches start + 60, and a single
  // 0.4 W sample still leaves a 5 W maximum.
  shortChart.end = dateFromUnixSeconds(unixSeconds(content.start) + 10);
  shortChart.series = {{content.start, 0.4, std::nullopt}};
  FindingPeriodChart shortView(FindingChartReady{shortChart});
  EXPECT_EQ(shortView.chart()->fields().domain.upper, unixSeconds(content.start) + 60);
  EXPECT_EQ(shortView.chart()->fields().maximum, 5);
  EXPECT_EQ(shortView.scaleTop()->text(), QStringLiteral("5 W"));
}

}  // namespace finding_facts_test
