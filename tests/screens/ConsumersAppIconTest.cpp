/*
 * Checks that a Consumers row whose bundle id names a desktop entry shows that entry's icon. The
 * test writes the entry and a hicolor 48×48 PNG into a temp data folder and points XDG_DATA_DIRS
 * at that folder while the card is built. It then compares the centre pixel of the row's image
 * with the drawn icon. It also saves a screenshot of the card when QUILLMERE_SCREENSHOT_DIR is
 * set.
 */
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include <gtest/gtest.h>

#include "screens/ConsumersListCard.h"
#include "screens/fixtures/ConsumersFixtures.h"
#include "tests/support/TempDir.h"

namespace consumers_app_icon_test {

using testing_support::TempDir;
using testing_support::writeFile;

// An app found by its cgroup has its desktop id as its identifier: its
// Consumers row shows the icon its desktop entry names, from the hicolor
// theme of the XDG data folders.
TEST(ConsumersAppIconTest, AnAppsDesktopEntryGivesItsRowItsIcon) {
  TempDir data;
  writeFile(data / "applications/org.quillmere.ScopeTest.desktop",
            "[Desktop Entry]\nType=Application\nName=Scope Test\nIcon=quillmere-scope-test\n");
  // A yellow circle spanning 14 to 34 sits over a green rounded square. Pixel (24, 24) falls
  // inside the circle, so the comparison tests the drawing and not the transparent background.
  QImage icon(48, 48, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  {
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2e, 0x7d, 0x32));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    painter.setBrush(QColor(0xff, 0xca, 0x28));
    painter.drawEllipse(QRectF(14, 14, 20, 20));
  }
  std::filesystem::create_directories(data / "icons/hicolor/48x48/apps");
  ASSERT_TRUE(icon.save(QString::fromStdString((data / "icons/hicolor/48x48/apps/quillmere-scope-test.png").string())));

  // The old value is copied before setenv runs, since a later setenv may invalidate the pointer
  // that getenv returned.
  const char* saved = std::getenv("XDG_DATA_DIRS");
  const std::string before = saved != nullptr ? saved : "";
  ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);

  ConsumersContent content = Fixtures::consumers();
  ASSERT_FALSE(content.rows.empty());
  content.rows.front().name = "Scope Test";
  content.rows.front().bundleID = "org.quillmere.ScopeTest";
  ConsumerListState state;
  // XDG_DATA_DIRS is restored on the next line, before any assertion can end the test. The test
  // therefore expects the icon to be resolved while the card is built.
  ConsumersListCard card(content, Binding<ConsumerListState>::to(state));
  // Width 640 with the card's preferred height, so the optional screenshot shows every row.
  card.resize(640, card.sizeHint().height());
  if (saved != nullptr) ::setenv("XDG_DATA_DIRS", before.c_str(), 1); else ::unsetenv("XDG_DATA_DIRS");

  ASSERT_FALSE(card.rowViews().empty());
  // A row that shows a symbol instead of an image has no image value, hence the null check.
  const QImage* shown = card.rowViews().front()->fields().icon.imageValue();
  ASSERT_NE(shown, nullptr) << "the row shows its symbol, not the entry's icon";
  EXPECT_EQ(shown->pixelColor(24, 24), icon.pixelColor(24, 24));
  if (const char* folder = std::getenv("QUILLMERE_SCREENSHOT_DIR")) {
    card.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/consumers-app-icon.png"));
  }
}

}  // namespace consumers_app_icon_test
