/*
 * Checks the symbol table that maps names to glyphs of the icon font, and the drawing built on it.
 * Each entry is drawn onto a transparent 40 by 40 canvas, and its ink is measured pixel by pixel
 * for count, coverage, colour and bounds. Unknown names fall back to a neutral circle and are
 * collected in a list that takeUnknownNames empties. A final sheet renders every symbol through
 * SymbolView in both appearances.
 */
#include "design/Symbols.h"

#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <set>

#include "tests/support/qt/WidgetRender.h"

namespace symbols_test {

// The names the screens draw; the table must hold every one of them.
const std::vector<std::string_view> screenNames{
    "checkmark", "chevron.right", "chevron.down", "chevron.left", "moon", "lightbulb", "cpu", "ellipsis", "app",
    "gearshape", "gearshape.2", "apple.terminal", "iphone", "ipad", "applewatch", "visionpro", "appletv", "bolt",
    "waveform.path.ecg", "internaldrive", "memorychip", "chart.line.uptrend.xyaxis", "square.stack.3d.up",
    "gauge.with.dots.needle.67percent", "gauge.with.dots.needle.33percent", "exclamationmark.triangle",
    "doc.text.magnifyingglass", "exclamationmark.magnifyingglass", "chart.xyaxis.line", "list.bullet", "calendar",
    "hourglass", "tray", "arrow.down.app", "clock", "pause.circle", "calendar.badge.exclamationmark",
    "checkmark.seal", "checkmark.circle", "eye.slash", "arrow.uturn.backward.circle", "display", "person.2",
    "battery.75percent", "xmark", "xmark.circle", "minus.circle", "lock", "clock.arrow.circlepath",
    "arrow.triangle.2.circlepath", "line.3.horizontal.decrease"};

// count is the number of pixels with any alpha, and bounds grows to the smallest rectangle holding
// all of them.
struct Ink {
  int count = 0;
  // The coverage of all pixels added up, in alpha units.
  int coverage = 0;
  // Pixels that are mostly covered but not of the colour asked for.
  int offColour = 0;
  QRect bounds;
};

Ink inkOf(const QImage& image, QColor colour) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 0) {
        continue;
      }
      ++ink.count;
      ink.coverage += pixel.alpha();
      ink.bounds |= QRect(x, y, 1, 1);
      // Only pixels above alpha 200 are checked for colour, so antialiased edges, whose channels
      // carry little precision at low alpha, never count as off colour; each channel may differ by
      // 2.
      if (pixel.alpha() > 200 && (std::abs(pixel.red() - colour.red()) > 2 ||
                                  std::abs(pixel.green() - colour.green()) > 2 ||
                                  std::abs(pixel.blue() - colour.blue()) > 2)) {
        ++ink.offColour;
      }
    }
  }
  return ink;
}

QImage drawn(std::string_view name, double size, QColor colour, FontWeight weight = FontWeight::regular) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Symbols::draw(painter, QRectF(0, 0, 40, 40), name, size, colour, weight);
  painter.end();
  // ARGB32 keeps straight alpha, so the colour channels read back can be compared with the
  // requested colour directly.
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(SymbolsTest, TheTableHoldsEveryNameOfTheScreensOnceWithAGlyphOfTheIconFont) {
  std::set<std::string_view> seen;
  const QRawFont raw = QRawFont::fromFont(Symbols::font(24));
  ASSERT_TRUE(raw.isValid());
  ASSERT_EQ(raw.familyName(), QStringLiteral("Material Icons"));
  for (const Symbols::Entry& entry : Symbols::table()) {
    // insert returns false for a name already in the set, so a duplicate table entry fails here.
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
    EXPECT_TRUE(raw.supportsCharacter(entry.glyph)) << entry.name;
  }
  for (std::string_view name : screenNames) {
    EXPECT_TRUE(Symbols::glyph(name).has_value()) << name;
  }
  EXPECT_EQ(Symbols::glyph("no.such.symbol"), std::nullopt);
  EXPECT_EQ(Symbols::glyph(""), std::nullopt);
}

TEST(SymbolsTest, EveryNameDrawsCentredInkOfTheColourAskedFor) {
  const QColor colour(200, 30, 60);
  for (const Symbols::Entry& entry : Symbols::table()) {
    const Ink ink = inkOf(drawn(entry.name, 24, colour), colour);
    // More than 20 inked pixels rules out a symbol that draws nothing or only a speck.
    EXPECT_GT(ink.count, 20) << entry.name;
    EXPECT_EQ(ink.offColour, 0) << entry.name;
    // Inside the 24 px square around the centre of the 40 px canvas.
    EXPECT_TRUE(QRect(8, 8, 24, 24).contains(ink.bounds)) << entry.name;
  }
  // The same glyph follows the size asked for, fractional sizes included.
  const QRect small = inkOf(drawn("xmark", 10.5, colour), colour).bounds;
  const QRect large = inkOf(drawn("xmark", 21, colour), colour).bounds;
  // Doubling the size from 10.5 to 21 must double the ink width, within 2 pixels.
  EXPECT_NEAR(large.width(), 2 * small.width(), 2);
}

TEST(SymbolsTest, BoldThickensTheGlyph) {
  const QColor colour(0, 0, 0);
  const int regular = inkOf(drawn("checkmark", 11, colour), colour).coverage;
  const int bold = inkOf(drawn("checkmark", 11, colour, FontWeight::bold), colour).coverage;
  // regular * 5 / 4 uses integer division, so bold needs more than about a quarter more coverage;
  // for a regular coverage of 1000 it must exceed 1250.
  EXPECT_GT(bold, regular * 5 / 4);
}

TEST(SymbolsTest, AnUnknownNameDrawsANeutralCircleAndIsRecorded) {
  const QImage image = drawn("sparkles", 24, QColor(200, 30, 60));
  // The list is shared across tests, so an unknown name drawn earlier and never taken would appear
  // here too and fail the comparison.
  EXPECT_EQ(Symbols::takeUnknownNames(), std::vector<std::string>{"sparkles"});
  // The centre pixel takes the light neutral colour, not the red asked for, while the corner stays
  // transparent.
  EXPECT_EQ(image.pixelColor(20, 20).rgb(), Palette::neutral().color(Appearance::light).rgb());
  EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
  // Taken once, then the list is empty; a known name records nothing.
  EXPECT_TRUE(Symbols::takeUnknownNames().empty());
  drawn("bolt", 24, Qt::black);
  EXPECT_TRUE(Symbols::takeUnknownNames().empty());
}

TEST(SymbolsTest, RenderOfEverySymbol) {
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  grid->setSpacing(6);
  int index = 0;
  for (const Symbols::Entry& entry : Symbols::table()) {
    auto* view = new SymbolView(std::string(entry.name), 20, Palette::label());
    // Ten symbols per row: entry 23 goes to row 2, column 3.
    grid->addWidget(view, index / 10, index % 10);
    ++index;
  }
  auto* view = new SymbolView("checkmark", 11, Palette::dataInk(), FontWeight::bold);
  grid->addWidget(view, index / 10, index % 10);
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "symbols");
  // The bold checkmark view is 11 by 11, the size it was given.
  EXPECT_EQ(view->size(), QSize(11, 11));
  const QColor darkInk = Palette::label().color(Appearance::dark);
  EXPECT_GT(inkOf(renders.dark, darkInk).count, 0);
}

}  // namespace symbols_test
