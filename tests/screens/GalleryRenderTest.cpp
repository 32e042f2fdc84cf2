/*
 * Checks GalleryRender: render builds a widget from a GalleryEntry's factory, lays it out at the
 * entry's width and height, and draws it for one appearance. writeAll does this for every entry in
 * four appearances, writing PNG files and a manifest. An entry's name joins its group and variant,
 * and adds the width when the flag after the height is true. The last two tests switch
 * ActivitySpinner to still so that repeated renders match exactly, then switch it back.
 */
#include "screens/gallery/GalleryRender.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ActivitySpinner.h"
#include "tests/support/TempDir.h"

namespace gallery_render_test {

using testing_support::readFile;
using testing_support::TempDir;

TEST(GalleryRenderTest, EntriesAreLaidOutAtTheirWidthAndNamed) {
  // Width 120 with height 0 leaves the height to the widget, and the true flag adds -w120 to the
  // name.
  const GalleryEntry wrapped{"label", "long", 120, 0, true, [] {
                               return new TextLabel(QStringLiteral("A text long enough to wrap onto a few lines"),
                                                    TextStyle::regular13);
                             }};
  EXPECT_EQ(wrapped.name(), "label-long-w120");
  const QImage image = GalleryRender::render(wrapped, Appearance::dark);
  EXPECT_EQ(image.width(), 120);
  // Taller than one line: the height follows the width.
  EXPECT_GT(image.height(), 2 * QFontMetrics(TextStyle::regular13.font()).height());

  // A fixed 200×50 entry renders at exactly that size, and its name has no width part.
  const GalleryEntry fixed{"label", "short", 200, 50, false,
                           [] { return new TextLabel(QStringLiteral("Short"), TextStyle::regular13); }};
  EXPECT_EQ(fixed.name(), "label-short");
  EXPECT_EQ(GalleryRender::render(fixed, Appearance::light).size(), QSize(200, 50));
}

TEST(GalleryRenderTest, WritesEveryAppearanceWithAManifestAndFailsOnUnknownSymbols) {
  TempDir out;
  // Width and height of 0 let the circle keep its own 40×40 size, as the manifest below shows.
  const GalleryEntries entries{
      {"circle", "known", 0, 0, false, [] { return new IconCircle("gearshape", IconCircle::Tone::neutral, 40, 18); }},
      {"circle", "unknown", 0, 0, false,
       [] { return new IconCircle("no.such.symbol", IconCircle::Tone::neutral, 40, 18); }},
  };
  std::ostringstream errors;
  // writeAll returns false when an entry names an unknown symbol, but the manifest still lists all
  // eight files. Errors are reported per file and name only the failing entry.
  EXPECT_FALSE(GalleryRender::writeAll(entries, QString::fromStdString(out.path().string()), errors));
  EXPECT_NE(errors.str().find("circle-unknown-light.png: the symbol \"no.such.symbol\" is not in the symbol table"),
            std::string::npos)
      << errors.str();
  EXPECT_EQ(errors.str().find("circle-known"), std::string::npos);
  EXPECT_EQ(readFile(out / "manifest.tsv"),
            "file\twidth\theight\n"
            "circle-known-light.png\t40\t40\ncircle-known-dark.png\t40\t40\n"
            "circle-known-light-contrast.png\t40\t40\ncircle-known-dark-contrast.png\t40\t40\n"
            "circle-unknown-light.png\t40\t40\ncircle-unknown-dark.png\t40\t40\n"
            "circle-unknown-light-contrast.png\t40\t40\ncircle-unknown-dark-contrast.png\t40\t40\n");
  // Each appearance draws in colours of its own.
  std::set<QRgb> fills;
  for (const char* suffix : {"light", "dark", "light-contrast", "dark-contrast"}) {
    const QImage image(QString::fromStdString((out / ("circle-known-" + std::string(suffix) + ".png")).string()));
    ASSERT_FALSE(image.isNull()) << suffix;
    // Pixel (20, 5) lies inside the 40-pixel circle near its top, so it samples the circle's fill
    // rather than the background.
    fills.insert(image.pixel(20, 5));
  }
  EXPECT_EQ(fills.size(), 4u);
}

TEST(GalleryRenderTest, APixelRatioOfTwoDrawsTwiceThePixelsAndNamesTheFiles) {
  const GalleryEntry fixed{"label", "short", 200, 50, false,
                           [] { return new TextLabel(QStringLiteral("Short"), TextStyle::regular13); }};
  // A ratio of 2 doubles the image to 400×100 device pixels and records the ratio on the image, so
  // it still measures 200×50 in layout units.
  const QImage sharp = GalleryRender::render(fixed, Appearance::light, 2);
  EXPECT_EQ(sharp.size(), QSize(400, 100));
  EXPECT_EQ(sharp.devicePixelRatio(), 2);
  // The same drawing, in finer pixels: the text covers about four times the pixels.
  const QImage plain = GalleryRender::render(fixed, Appearance::light);
  // Counts the pixels that differ from the top-left pixel, taken as the background.
  const auto inked = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        count += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
      }
    }
    return count;
  };
  // Doubling both sides gives four times the pixels; the tolerance accepts ratios from 2.5 to 5.5.
  EXPECT_NEAR(double(inked(sharp)) / inked(plain), 4, 1.5);

  TempDir out;
  std::ostringstream errors;
  // With ratio 2, each file name gains @2x before .png and the manifest records the doubled sizes.
  ASSERT_TRUE(GalleryRender::writeAll({fixed}, QString::fromStdString(out.path().string()), errors, 2))
      << errors.str();
  EXPECT_EQ(readFile(out / "manifest.tsv"),
            "file\twidth\theight\nlabel-short-light@2x.png\t400\t100\nlabel-short-dark@2x.png\t400\t100\n"
            "label-short-light-contrast@2x.png\t400\t100\nlabel-short-dark-contrast@2x.png\t400\t100\n");
}

// Pictures that hold something that moves (the spinner) or that opens with
// a timer (menus, the prompt preview) are the same bytes on every render.
TEST(GalleryRenderTest, TheGallerysOwnSamplesDrawTheSameEveryTime) {
  // Still spinners draw one fixed frame. This is set back to false at the end so that later tests
  // get turning spinners.
  ActivitySpinner::setStill(true);
  const GalleryEntries entries = allGalleryEntries();
  for (const std::string name : {"settings-activityWithError", "firstRun-activity", "popoverMenu-more",
                                 "findingPromptPreview-highDrain", "powerChart-hoverCallout"}) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&name](const GalleryEntry& candidate) { return candidate.name() == name; });
    ASSERT_NE(entry, entries.end()) << name;
    // Each named entry is found among all the gallery entries and drawn twice, 200 ms apart; the
    // two images must be equal.
    const QImage first = GalleryRender::render(*entry, Appearance::dark);
    // Longer than a step of a turning spinner.
    QTest::qWait(200);
    EXPECT_EQ(GalleryRender::render(*entry, Appearance::dark), first) << name;
  }
  ActivitySpinner::setStill(false);
}

TEST(GalleryRenderTest, AStillSpinnerRunsNoTimerAndDrawsTheSameEveryTime) {
  {
    // Without the still switch, a shown spinner turns. The scope destroys this spinner before the
    // switch is set.
    ActivitySpinner turning;
    turning.show();
    EXPECT_TRUE(turning.isTurning());
  }
  ActivitySpinner::setStill(true);
  const GalleryEntry entry{"spinner", "still", 32, 32, false, [] { return new ActivitySpinner; }};
  const QImage first = GalleryRender::render(entry, Appearance::dark);
  ActivitySpinner shown;
  shown.show();
  // Once the switch is set, a shown spinner starts no turning.
  EXPECT_FALSE(shown.isTurning());
  // Longer than a step of a turning spinner.
  QTest::qWait(200);
  EXPECT_EQ(GalleryRender::render(entry, Appearance::dark), first);
  ActivitySpinner::setStill(false);
}

}  // namespace gallery_render_test
