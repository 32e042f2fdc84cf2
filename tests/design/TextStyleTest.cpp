/*
 * Checks the text style presets and what is built from them: each preset's size, weight,
 * roundness, line height and tracking, the weight ranges, the copying helpers, the Qt fonts they
 * produce, the extra spacing between lines, and labels laid out in a card and rendered in light
 * and dark. Line spacing follows from the line height as size * (lineHeight - 1.2), never below
 * zero.
 */
#include "design/TextStyle.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "design/Card.h"
#include "design/TextLabel.h"
#include "tests/support/qt/WidgetRender.h"

namespace text_style_test {

// The first five values are TextStyle's fields in constructor order; lineSpacing is the spacing
// the style must derive from them.
struct PresetCase {
  const char* name;
  TextStyle style;
  double size;
  int weight;
  bool rounded;
  double lineHeight;
  double tracking;
  double lineSpacing;
};

TEST(TextStyleTest, PresetsHaveTheirValuesAndLineSpacing) {
  // Only regular14 has a line height above 1.2, giving 14 * (1.5 - 1.2) = 4.2; the rounded presets
  // from 1.0 to 1.2 get 0.
  const std::vector<PresetCase> presets{
      {"rounded38", TextStyle::rounded38, 38, 700, true, 1.0, -0.01, 0},
      {"rounded30", TextStyle::rounded30, 30, 700, true, 1.0, 0, 0},
      {"rounded28", TextStyle::rounded28, 28, 700, true, 1.05, 0, 0},
      {"rounded24", TextStyle::rounded24, 24, 700, true, 0, 0, 0},
      {"rounded22", TextStyle::rounded22, 22, 700, true, 1.15, 0, 0},
      {"rounded21", TextStyle::rounded21, 21, 700, true, 1.2, 0, 0},
      {"rounded20", TextStyle::rounded20, 20, 700, true, 0, 0, 0},
      {"rounded20Window", TextStyle::rounded20Window, 20, 700, true, 0, 0, 0},
      {"rounded17", TextStyle::rounded17, 17, 700, true, 0, 0, 0},
      {"rounded16", TextStyle::rounded16, 16, 700, true, 0, 0, 0},
      {"rounded15", TextStyle::rounded15, 15, 700, true, 0, 0, 0},
      {"regular14", TextStyle::regular14, 14, 400, false, 1.5, 0, 4.2},
      {"semibold13", TextStyle::semibold13, 13, 600, false, 0, 0, 0},
      {"regular13", TextStyle::regular13, 13, 400, false, 0, 0, 0},
      {"regular12", TextStyle::regular12, 12, 400, false, 0, 0, 0},
      {"regular11", TextStyle::regular11, 11, 400, false, 0, 0, 0},
      {"semibold10_5", TextStyle::semibold10_5, 10.5, 600, false, 0, 0, 0},
  };
  for (const PresetCase& preset : presets) {
    EXPECT_EQ(preset.style, (TextStyle{preset.size, preset.weight, preset.rounded, preset.lineHeight, preset.tracking}))
        << preset.name;
    EXPECT_NEAR(preset.style.lineSpacing(), preset.lineSpacing, 1e-9) << preset.name;
    EXPECT_GE(preset.style.lineSpacing(), 0) << preset.name;
  }
  EXPECT_EQ(TextStyle::rounded20, TextStyle::rounded20Window);
  // Equal values, but two distinct objects.
  EXPECT_NE(&TextStyle::rounded20, &TextStyle::rounded20Window);
  // Tracking is a fraction of the size: 38 * -0.01 = -0.38 px.
  EXPECT_NEAR(TextStyle::rounded38.trackingPixels(), -0.38, 1e-9);
  EXPECT_EQ(TextStyle::regular14.trackingPixels(), 0);
}

TEST(TextStyleTest, WeightsMapByTheirRanges) {
  // Each boundary is checked on both sides, so 349 is light and 350 regular; -1 still maps to
  // light and 1000 to heavy.
  const std::vector<std::tuple<int, FontWeight, QFont::Weight>> cases{
      {-1, FontWeight::light, QFont::Light},         {349, FontWeight::light, QFont::Light},
      {350, FontWeight::regular, QFont::Normal},     {449, FontWeight::regular, QFont::Normal},
      {450, FontWeight::medium, QFont::Medium},      {549, FontWeight::medium, QFont::Medium},
      {550, FontWeight::semibold, QFont::DemiBold},  {649, FontWeight::semibold, QFont::DemiBold},
      {650, FontWeight::bold, QFont::Bold},          {749, FontWeight::bold, QFont::Bold},
      {750, FontWeight::heavy, QFont::ExtraBold},    {1000, FontWeight::heavy, QFont::ExtraBold},
  };
  for (const auto& [weight, expected, qtWeight] : cases) {
    const TextStyle style = TextStyle::regular13.withWeight(weight);
    EXPECT_EQ(style.fontWeight(), expected) << weight;
    EXPECT_EQ(style.font().weight(), qtWeight) << weight;
  }
}

TEST(TextStyleTest, CopiesReplaceOneFieldAndScaleSpacingAndTracking) {
  const TextStyle larger = TextStyle::regular14.withSize(20);
  EXPECT_EQ(larger, (TextStyle{20, 400, false, 1.5, 0}));
  // 20 * (1.5 - 1.2) = 6.
  EXPECT_NEAR(larger.lineSpacing(), 6.0, 1e-9);
  // Halving the size halves the tracking: 19 * -0.01 = -0.19.
  EXPECT_NEAR(TextStyle::rounded38.withSize(19).trackingPixels(), -0.19, 1e-9);
  EXPECT_EQ(TextStyle::rounded28.withWeight(400), (TextStyle{28, 400, true, 1.05, 0}));
  // Line heights below 1.2 never tighten the lines.
  EXPECT_EQ((TextStyle{40, 400, false, 0.5, 0}).lineSpacing(), 0);
  EXPECT_EQ((TextStyle{40, 400, false, -2, 0}).lineSpacing(), 0);
}

TEST(TextStyleTest, FontsAreInterInLogicalPixelsWithTracking) {
  const QFont body = TextStyle::regular14.font();
  EXPECT_EQ(body.pixelSize(), 14);
  EXPECT_EQ(QFontInfo(body).family(), QStringLiteral("Inter"));
  // DejaVu Sans is the second family, used when Inter lacks a glyph.
  EXPECT_EQ(body.families().value(1), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(QFontInfo(TextStyle::rounded30.font()).family(), QStringLiteral("Inter"));

  const QFont half = TextStyle::semibold10_5.font();
  const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  // QFont pixel sizes are whole numbers, so the 10.5 px style is held as a point size; converted
  // at the screen's logical DPI it gives back 10.5 px.
  EXPECT_NEAR(half.pointSizeF() * dpi / 72.0, 10.5, 1e-6);
  // QFontInfo reports a whole pixel size, 10 or 11, hence the 0.51 margin.
  EXPECT_NEAR(QFontInfo(half).pixelSize(), 10.5, 0.51);

  const QFont hero = TextStyle::rounded38.font();
  EXPECT_EQ(hero.letterSpacingType(), QFont::AbsoluteSpacing);
  // QFont keeps spacing in 64ths of a pixel.
  EXPECT_NEAR(hero.letterSpacing(), -0.38, 1.0 / 64);
}

TEST(TextStyleTest, LineSpacingGoesBetweenWrappedLinesOnly) {
  const QString oneLine = QStringLiteral("Energy");
  const QString twoLines = QStringLiteral("Energy\nMemory");
  // Same font, with and without the extra spacing.
  const TextStyle spaced = TextStyle::regular14;
  const TextStyle plain{14, 400, false, 0, 0};
  EXPECT_EQ(StyledText::size(oneLine, spaced).height(), StyledText::size(oneLine, plain).height());
  // The 4.2 px goes between the two lines only, since a single line gets none.
  EXPECT_NEAR(StyledText::size(twoLines, spaced).height() - StyledText::size(twoLines, plain).height(), 4.2, 1e-6);

  // Wrapping at a width adds lines, each with the spacing before it.
  const QString sentence = QStringLiteral("Quillmere shows which apps used the most energy today");
  const QSizeF unwrapped = StyledText::size(sentence, spaced);
  // Dividing the width by 2.5 forces at least three lines, so the height is at least three line
  // heights plus two spacings.
  const QSizeF wrapped = StyledText::size(sentence, spaced, unwrapped.width() / 2.5);
  EXPECT_LE(wrapped.width(), unwrapped.width() / 2.5);
  EXPECT_GE(wrapped.height(), 3 * unwrapped.height() + 2 * 4.2 - 1e-6);
}

TEST(TextStyleTest, LabelsWrapToTheirWidthAndRenderInBothAppearances) {
  Card card(EdgeInsets::symmetric(14, 16));
  auto* title = new TextLabel(QStringLiteral("38.4 W"), TextStyle::rounded38);
  auto* heading = new TextLabel(QStringLiteral("Energy impact"), TextStyle::semibold13);
  auto* body = new TextLabel(QStringLiteral("Safari used the most energy in the last hour, mostly while "
                                            "playing video in a background tab."),
                             TextStyle::regular14, Palette::secondaryLabel());
  body->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred, QSizePolicy::Label));
  auto* caption = new TextLabel(QStringLiteral("UPDATED 2 MIN AGO"), TextStyle::semibold10_5, Palette::dataInk());
  for (QWidget* child : std::initializer_list<QWidget*>{title, heading, body, caption}) {
    card.addWidget(child);
  }
  // heightForWidth returns -1 when no height depends on the width, and then the size hint's height
  // is used.
  card.resize(320, card.heightForWidth(320) > 0 ? card.heightForWidth(320) : card.sizeHint().height());

  const int narrow = body->heightForWidth(150);
  EXPECT_GT(narrow, body->heightForWidth(600));
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(card, QStringLiteral("text-styles"));
  // Each label gets the height its wrapped text needs, below the one before.
  int bottom = 0;
  for (const TextLabel* label : {title, heading, body, caption}) {
    EXPECT_GE(label->y(), bottom) << label->text().toStdString();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    // geometry().bottom() is the last row the label covers, so the next label must start at least
    // one row below it.
    bottom = label->geometry().bottom() + 1;
  }
  // The long body wraps onto several lines, so it is more than twice the one-line heading's
  // height.
  EXPECT_GT(body->height(), 2 * heading->height());
  EXPECT_EQ(renders.light.size(), renders.dark.size());
  // The two appearances keep the same layout size but must differ in colour.
  EXPECT_NE(renders.light, renders.dark);
}

}  // namespace text_style_test
