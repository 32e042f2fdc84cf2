// Every text of a finding's card and its tiles shows whole at the window's
// minimum width: wrapped onto more lines where it needs them, never cut with
// an ellipsis, clipped or run past its room.

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/Buttons.h"
#include "design/LineText.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsScreen.h"
#include "screens/MainWindowScreen.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "tests/screens/ScreenTestSupport.h"

namespace finding_card_fit_test {

// The widest word of a text in a font.
double widestWord(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  double widest = 0;
  // Splits on runs of whitespace and skips empty pieces, so spaces at the ends add no zero-width
  // word; an empty text gives 0.
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    widest = std::max(widest, metrics.horizontalAdvance(word));
  }
  return widest;
}

// What does not show whole of the texts under `card`, one line each.
std::vector<std::string> unfitTexts(QWidget& card) {
  std::vector<std::string> unfit;
  // Each finding gives the reason, the text and the widget's size, so a failure message says what
  // did not fit and in how much room.
  const auto report = [&](const QWidget& widget, const QString& text, const char* why) {
    unfit.push_back(std::string(why) + ": \"" + text.toStdString() + "\" in " + std::to_string(widget.width()) + " × " +
                    std::to_string(widget.height()));
  };
  // A text's room is its own rectangle, as far as its parents let it show.
  const auto clipped = [&](const QWidget& widget) {
    // When a parent or a sibling hides part of a widget, the bounding box of its visible region is
    // smaller than its own rectangle.
    return widget.visibleRegion().boundingRect() != widget.rect();
  };
  for (const TextLabel* label : ScreenTest::visible<TextLabel>(card)) {
    if (label->text().isEmpty()) {
      continue;
    }
    // heightForWidth at the label's own width is the height its wrapped lines need; needing more
    // than it has means its lower lines are cut.
    if (label->heightForWidth(label->width()) > label->height()) {
      report(*label, label->text(), "lines cut off");
    }
    // A word cannot be wrapped, so one wider than the label runs past it; the half pixel allows
    // for fractional font metrics.
    if (widestWord(label->text(), label->textStyle().font()) > label->width() + 0.5) {
      report(*label, label->text(), "a word wider than its room");
    }
    if (clipped(*label)) {
      report(*label, label->text(), "clipped");
    }
  }
  for (const QLabel* label : ScreenTest::visible<QLabel>(card)) {
    if (label->text().isEmpty()) {
      continue;
    }
    // Only a wrapping label can grow downward; any other must fit its size hint's width on a
    // single line.
    if (label->wordWrap()) {
      if (label->heightForWidth(label->width()) > label->height()) {
        report(*label, label->text(), "lines cut off");
      }
      if (widestWord(label->text(), label->font()) > label->width() + 0.5) {
        report(*label, label->text(), "a word wider than its room");
      }
    } else if (label->sizeHint().width() > label->width()) {
      report(*label, label->text(), "wider than its room");
    }
    if (clipped(*label)) {
      report(*label, label->text(), "clipped");
    }
  }
  for (const LineText* line : ScreenTest::visible<LineText>(card)) {
    // currentFit is the text the line really shows, so any difference from its full text means it
    // was shortened.
    if (line->currentFit().text != line->text()) {
      report(*line, line->text(), "cut");
    }
  }
  for (const FigureLine* figure : ScreenTest::visible<FigureLine>(card)) {
    if (figure->valueFit().text != figure->value()) {
      report(*figure, figure->value(), "figure cut");
    }
  }
  // A button must have at least its preferred width and be fully visible.
  for (const QAbstractButton* button : ScreenTest::visible<QAbstractButton>(card)) {
    if (button->sizeHint().width() > button->width() || clipped(*button)) {
      report(*button, button->text(), "button cut");
    }
  }
  return unfit;
}

TEST(FindingCardFitTest, EveryTextOfTheCardAndItsTilesShowsWholeAtTheWindowsMinimumWidth) {
  // Laid out at the main window's minimum content width.
  const int minimumWidth = MainWindowScreen::minimumContentSize.width();
  const struct {
    const char* name;
    FindingDetailContent detail;
  } samples[] = {
      {"high drain", Fixtures::highDrainDetail()},
      {"fast drain", Fixtures::fastDrainDetail()},
      {"disk writes", Fixtures::diskWritesDetail()},
      {"long texts", Fixtures::longTextsDetail()},
  };
  for (const auto& sample : samples) {
    FindingsFilter filter = FindingsFilter::all();
    std::optional<std::string> selection = sample.detail.id;
    FindingsActions actions;
    actions.agents = {{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), std::nullopt}};
    actions.preferredAgentID = QStringLiteral("claude-code");
    // filter and selection are declared before the screen in the same loop body, so they outlive
    // it.
    FindingsScreen screen({Fixtures::findingsList(), sample.detail, Binding<FindingsFilter>::to(filter),
                           Binding<std::optional<std::string>>::to(selection), std::nullopt, {}, false, actions});
    // Details are shown, so their texts are checked too.
    screen.detailCard()->setShowsDetails(true);
    // The 4000 px height leaves room for the whole card, so anything cut is cut by the width
    // alone; the ASSERT below checks that the card fits.
    screen.resize(minimumWidth, 4000);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QApplication::processEvents();
    FindingDetailCard* card = screen.detailCard();
    ASSERT_NE(card, nullptr) << sample.name;
    ASSERT_LE(card->geometry().bottom(), screen.height()) << sample.name << ": the screen must show the whole card";
    EXPECT_EQ(unfitTexts(*card), std::vector<std::string>{}) << sample.name;
    // The tiles' captions wrap rather than being cut.
    if (std::string(sample.name) == "long texts") {
      bool wrapped = false;
      for (const TextLabel* label : ScreenTest::visible<TextLabel>(*card)) {
        if (label->text() == QStringLiteral("Awake time from first to last write")) {
          // More than one and a half line heights means the caption takes at least two lines.
          wrapped = label->height() > QFontMetricsF(label->textStyle().font()).height() * 1.5;
        }
      }
      EXPECT_TRUE(wrapped) << "the long caption takes two lines in its tile";
    }
  }
}

}  // namespace finding_card_fit_test
