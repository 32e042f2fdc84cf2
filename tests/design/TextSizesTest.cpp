// The sizes a wrapped text keeps between layout passes, and the labels that
// keep them: asked again, a size is not laid out again; a new text is.
#include "design/TextSizes.h"

#include <gtest/gtest.h>

#include <vector>

#include "design/DesignColor.h"
#include "design/TextLabel.h"
#include "design/WrappedText.h"

namespace text_sizes_test {

TEST(TextSizesTest, KeepsTheSizeAndTheHeightsOfTheLastFourWidths) {
  TextSizes sizes;
  std::vector<int> laidOut;
  // Records each width actually laid out and returns 1000 / width, so a cache hit shows up as a
  // width missing from laidOut.
  const auto height = [&](int width) {
    laidOut.push_back(width);
    return 1000 / width;
  };
  int sizeLayouts = 0;
  const auto size = [&] {
    ++sizeLayouts;
    return QSize(300, 20);
  };
  EXPECT_EQ(sizes.sizeHint(size), QSize(300, 20));
  EXPECT_EQ(sizes.sizeHint(size), QSize(300, 20));
  // The second sizeHint came from the kept size without calling the layout again.
  EXPECT_EQ(sizeLayouts, 1);

  // A layout pass asks a few widths in turn; each is laid out once.
  for (int pass = 0; pass < 3; ++pass) {
    for (int width : {100, 200, 250, 500}) {
      EXPECT_EQ(sizes.heightForWidth(width, height), 1000 / width);
    }
  }
  EXPECT_EQ(laidOut, (std::vector<int>{100, 200, 250, 500}));
  // A fifth width takes the place of the oldest.
  EXPECT_EQ(sizes.heightForWidth(125, height), 8);
  EXPECT_EQ(sizes.heightForWidth(200, height), 5);
  EXPECT_EQ(sizes.heightForWidth(100, height), 10);
  EXPECT_EQ(laidOut, (std::vector<int>{100, 200, 250, 500, 125, 100}));

  // clear drops both the kept size and the kept heights, so each is laid out once more, bringing
  // laidOut to seven widths.
  sizes.clear();
  sizes.sizeHint(size);
  sizes.heightForWidth(200, height);
  EXPECT_EQ(sizeLayouts, 2);
  EXPECT_EQ(laidOut.back(), 200);
  EXPECT_EQ(laidOut.size(), 7u);
}

TEST(TextSizesTest, ALabelsSizesFollowItsTextAndStyle) {
  const QString longText = QStringLiteral("Safari used the most energy in the last hour, mostly while playing video.");
  TextLabel label(QStringLiteral("Short"), TextStyle::regular14);
  const QSize shortSize = label.sizeHint();
  const int shortHeight = label.heightForWidth(120);
  label.setText(longText);
  const TextLabel fresh(longText, TextStyle::regular14);
  // After setText the label must match a label built with the new text, so none of the short
  // text's sizes may survive.
  EXPECT_EQ(label.sizeHint(), fresh.sizeHint());
  EXPECT_GT(label.sizeHint().width(), shortSize.width());
  EXPECT_EQ(label.heightForWidth(120), fresh.heightForWidth(120));
  EXPECT_GT(label.heightForWidth(120), shortHeight);
  label.setTextStyle(TextStyle::rounded20Window);
  const TextLabel larger(longText, TextStyle::rounded20Window);
  // Changing the style likewise drops the kept heights and the minimum size.
  EXPECT_EQ(label.heightForWidth(120), larger.heightForWidth(120));
  EXPECT_EQ(label.minimumSizeHint(), larger.minimumSizeHint());
}

TEST(TextSizesTest, AWrappedTextGivesTheSameHeightsWhenAskedAgain) {
  const WrappedText text({{QStringLiteral("A title long enough to wrap over several lines at a narrow width"), &Palette::label()}},
                         TextStyle::regular13, 2);
  const int narrow = text.heightForWidth(80);
  const int wide = text.heightForWidth(800);
  EXPECT_GT(narrow, wide);
  // The repeated 80 and the nearby 81 check that asking again, or asking a width one pixel away,
  // gives what a freshly built text computes.
  for (int width : {80, 800, 300, 81, 80}) {
    const WrappedText fresh(text.runs(), TextStyle::regular13, 2);
    EXPECT_EQ(text.heightForWidth(width), fresh.heightForWidth(width)) << width;
  }
  EXPECT_EQ(text.sizeHint(), WrappedText(text.runs(), TextStyle::regular13, 2).sizeHint());
}

}  // namespace text_sizes_test
