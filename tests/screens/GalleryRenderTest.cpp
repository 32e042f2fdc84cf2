#include "screens/gallery/GalleryRender.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sstream>

#include "design/Rows.h"
#include "design/TextLabel.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;

TEST(GalleryRenderTest, EntriesAreLaidOutAtTheirWidthAndNamed) {
  const GalleryEntry wrapped{"label", "long", 120, 0, true, [] {
                               return new TextLabel(QStringLiteral("A text long enough to wrap onto a few lines"),
                                                    TextStyle::regular13);
                             }};
  EXPECT_EQ(wrapped.name(), "label-long-w120");
  const QImage image = GalleryRender::render(wrapped, Appearance::dark);
  EXPECT_EQ(image.width(), 120);
  // Taller than one line: the height follows the width.
  EXPECT_GT(image.height(), 2 * QFontMetrics(TextStyle::regular13.font()).height());

  const GalleryEntry fixed{"label", "short", 200, 50, false,
                           [] { return new TextLabel(QStringLiteral("Short"), TextStyle::regular13); }};
  EXPECT_EQ(fixed.name(), "label-short");
  EXPECT_EQ(GalleryRender::render(fixed, Appearance::light).size(), QSize(200, 50));
}

TEST(GalleryRenderTest, WritesLightAndDarkWithAManifestAndFailsOnUnknownSymbols) {
  TempDir out;
  const GalleryEntries entries{
      {"circle", "known", 0, 0, false, [] { return new IconCircle("gearshape", IconCircle::Tone::neutral, 40, 18); }},
      {"circle", "unknown", 0, 0, false,
       [] { return new IconCircle("no.such.symbol", IconCircle::Tone::neutral, 40, 18); }},
  };
  std::ostringstream errors;
  EXPECT_FALSE(GalleryRender::writeAll(entries, QString::fromStdString(out.path().string()), errors));
  EXPECT_NE(errors.str().find("circle-unknown-light.png: the symbol \"no.such.symbol\" is not in the symbol table"),
            std::string::npos)
      << errors.str();
  EXPECT_EQ(errors.str().find("circle-known"), std::string::npos);
  EXPECT_EQ(readFile(out / "manifest.tsv"),
            "file\twidth\theight\n"
            "circle-known-light.png\t40\t40\ncircle-known-dark.png\t40\t40\n"
            "circle-unknown-light.png\t40\t40\ncircle-unknown-dark.png\t40\t40\n");
  const QImage light(QString::fromStdString((out / "circle-known-light.png").string()));
  const QImage dark(QString::fromStdString((out / "circle-known-dark.png").string()));
  ASSERT_FALSE(light.isNull());
  EXPECT_NE(light.pixel(20, 5), dark.pixel(20, 5));
}

}  // namespace
