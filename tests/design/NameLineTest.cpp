#include "design/NameLine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "design/TextStyle.h"

namespace name_line_test {

const LineTextLook nameLook{TextStyle{13, 600}, &Palette::label(), false, Qt::ElideMiddle};
const LineTextLook metaLook{TextStyle{12}, &Palette::secondaryLabel(), false, Qt::ElideRight};
constexpr double spacing = 6;

double widthOf(const QString& text, const LineTextLook& look) {
  return LineTextFit::width(text, look.style, look.monospacedDigits);
}

const QString name = QStringLiteral("Sample Preview iPhone");
const QString meta = QStringLiteral("Simulator \u00b7 iPhone 17 Pro \u00b7 iOS 26.2");
const QString ellipsis = QStringLiteral("\u2026");

TEST(NameLineTest, TheSecondaryTextYieldsBeforeTheNameIsCut) {
  const double nameWidth = widthOf(name, nameLook);
  const double both = nameWidth + spacing + widthOf(meta, metaLook);

  // Exactly wide enough: nothing is cut.
  EXPECT_EQ(NameLineFit::fit(name, meta, nameLook, metaLook, spacing, both), (NameLineFit::Fit{name, meta}));

  // A little short: the secondary text is cut at its end, the name stays whole.
  const NameLineFit::Fit shorter = NameLineFit::fit(name, meta, nameLook, metaLook, spacing, both - 30);
  EXPECT_EQ(shorter.name, name);
  ASSERT_TRUE(shorter.meta.has_value());
  EXPECT_TRUE(shorter.meta->endsWith(ellipsis));
  EXPECT_TRUE(shorter.meta->startsWith(QStringLiteral("Simulator")));
  EXPECT_LE(nameWidth + spacing + widthOf(*shorter.meta, metaLook), both - 30);

  // Room for the name alone: the secondary text is left out rather than shown
  // as a bare ellipsis, and the name is still whole.
  EXPECT_EQ(NameLineFit::fit(name, meta, nameLook, metaLook, spacing, nameWidth + spacing + 2),
            (NameLineFit::Fit{name, std::nullopt}));
  EXPECT_EQ(NameLineFit::fit(name, meta, nameLook, metaLook, spacing, nameWidth),
            (NameLineFit::Fit{name, std::nullopt}));
}

TEST(NameLineTest, ANameIsCutOnlyWhenItAloneDoesNotFitAndKeepsTwelveCharacters) {
  const double nameWidth = widthOf(name, nameLook);
  const NameLineFit::Fit cut = NameLineFit::fit(name, meta, nameLook, metaLook, spacing, nameWidth - 20);
  EXPECT_FALSE(cut.meta.has_value());
  // Cut in the middle while that keeps more than 12 characters.
  EXPECT_TRUE(cut.name.contains(ellipsis));
  EXPECT_FALSE(cut.name.endsWith(ellipsis));
  EXPECT_LE(widthOf(cut.name, nameLook), nameWidth - 20);

  // Far too narrow: the name still gets the width of its first 12 characters.
  const double minimum = NameLineFit::minimumNameWidth(name, nameLook);
  EXPECT_DOUBLE_EQ(minimum, widthOf(name.left(12) + ellipsis, nameLook));
  for (const double width : {10.0, minimum, minimum + 8}) {
    EXPECT_EQ(NameLineFit::fit(name, std::nullopt, nameLook, metaLook, spacing, width).name, name.left(12) + ellipsis)
        << width;
  }

  // A short name is its own minimum and never cut.
  EXPECT_DOUBLE_EQ(NameLineFit::minimumNameWidth(QStringLiteral("Safari"), nameLook),
                   widthOf(QStringLiteral("Safari"), nameLook));
  EXPECT_EQ(NameLineFit::fit(QStringLiteral("Safari"), std::nullopt, nameLook, metaLook, spacing, 5).name,
            QStringLiteral("Safari"));
}

TEST(NameLineTest, TheWidgetAsksForBothTextsAndShrinksToTheNamesMinimum) {
  NameLine line(name, meta, nameLook, metaLook, spacing);
  const double both = widthOf(name, nameLook) + spacing + widthOf(meta, metaLook);
  EXPECT_EQ(line.sizeHint().width(), int(std::ceil(both)));
  EXPECT_EQ(line.minimumSizeHint().width(), int(std::ceil(NameLineFit::minimumNameWidth(name, nameLook))));
  EXPECT_EQ(line.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
  line.resize(line.sizeHint());
  EXPECT_EQ(line.currentFit(), (NameLineFit::Fit{name, meta}));
}

}  // namespace name_line_test
