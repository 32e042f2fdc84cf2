/*
 * Checks how agent choices compare and how the preferred one is picked, then how OpenInAgentButton
 * builds itself from a list of choices. An empty list gives a hidden, zero-sized widget with no
 * parts. One choice gives a flat primary PillButton. Several choices give an AgentMenuButton whose
 * main part opens the primary choice and whose QMenu lists every choice. Each way of opening
 * passes the chosen id to the callback given at construction, and the last tests check plain-text
 * names, icon lookup and a light and dark render.
 */
#include "design/AgentButton.h"

#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/Buttons.h"
#include "tests/support/qt/WidgetRender.h"

namespace agent_button_test {

// The two fixtures cover both states of the icon reference: codex has none, and zed has a bare
// name rather than a file path.
const AgentButtonChoice codex{QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt};
const AgentButtonChoice zed{QStringLiteral("zed"), QStringLiteral("Zed"), QStringLiteral("zed")};

// Equality compares id, name and icon reference together, and an absent icon differs from any
// present one, including one that is only a different path.
TEST(AgentButtonTest, ChoicesAreEqualOnlyWithTheSameIdNameAndIconReference) {
  const AgentButtonChoice withIcon{QStringLiteral("zed"), QStringLiteral("Zed"), QStringLiteral("zed")};
  const AgentButtonChoice withoutIcon{QStringLiteral("zed"), QStringLiteral("Zed"), std::nullopt};
  EXPECT_EQ(zed, withIcon);
  EXPECT_NE(withIcon, withoutIcon);
  EXPECT_EQ(withoutIcon, (AgentButtonChoice{QStringLiteral("zed"), QStringLiteral("Zed"), std::nullopt}));
  EXPECT_NE(zed, (AgentButtonChoice{QStringLiteral("zed"), QStringLiteral("Zed"), QStringLiteral("/opt/zed.png")}));
  EXPECT_NE(zed, (AgentButtonChoice{QStringLiteral("zed"), QStringLiteral("Zed 2"), QStringLiteral("zed")}));
  EXPECT_NE(zed, (AgentButtonChoice{QStringLiteral("zed2"), QStringLiteral("Zed"), QStringLiteral("zed")}));
}

// Traced cases: a preferred id that is in the list wins even when it is not first; an unknown or
// empty preferred id falls back to the first choice; an empty list gives nullopt whatever is
// preferred.
TEST(AgentButtonTest, PrimaryChoiceIsThePreferredElseTheFirstElseNone) {
  EXPECT_EQ(primaryAgentChoice({codex, zed}, QStringLiteral("zed")), zed);
  EXPECT_EQ(primaryAgentChoice({codex, zed}, QStringLiteral("cursor")), codex);
  EXPECT_EQ(primaryAgentChoice({codex, zed}, QString()), codex);
  EXPECT_EQ(primaryAgentChoice({}, QStringLiteral("zed")), std::nullopt);
  // The first of two with the preferred id.
  const AgentButtonChoice otherZed{QStringLiteral("zed"), QStringLiteral("Zed Preview"), std::nullopt};
  // The list is searched in order, so the first match wins; otherwise zed, the later match, would
  // come back.
  EXPECT_EQ(primaryAgentChoice({codex, otherZed, zed}, QStringLiteral("zed")), otherZed);
}

TEST(AgentButtonTest, NoChoicesShowNothing) {
  QWidget screen;
  // The parent lets show() make the button's own visibility testable; it stays hidden and reports
  // a zero size hint, so a layout gives it no room.
  auto* button = new OpenInAgentButton({}, QStringLiteral("zed"), 28, [](const QString&) {}, &screen);
  screen.show();
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(button->pillButton(), nullptr);
  EXPECT_EQ(button->menuButton(), nullptr);
  EXPECT_EQ(button->sizeHint(), QSize(0, 0));
}

TEST(AgentButtonTest, OneChoiceIsAPrimaryPillThatOpensIt) {
  std::vector<QString> opened;
  // A single choice becomes the pill even though the preferred id is not in the list, and the
  // lambda records each id it is called with.
  OpenInAgentButton button({codex}, QStringLiteral("zed"), 28, [&opened](const QString& id) { opened.push_back(id); });
  ASSERT_NE(button.pillButton(), nullptr);
  EXPECT_EQ(button.menuButton(), nullptr);
  PillButton& pill = *button.pillButton();
  // The title is "Open in ", then the name, then U+2197.
  EXPECT_EQ(pill.title(), QStringLiteral("Open in Codex \u2197"));
  EXPECT_EQ(pill.role(), PillRole::primary);
  EXPECT_EQ(pill.look(), PillButton::Look::flat);
  EXPECT_EQ(pill.toolTip(), QStringLiteral("Opens Codex with the prompt filled in; you send it"));
  button.resize(button.sizeHint());
  // The widget's hint is exactly the pill's hint, so nothing is added around it.
  EXPECT_EQ(button.size(), pill.sizeHint());
  QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("codex")});
}

TEST(AgentButtonTest, SeveralChoicesMakeAMenuButtonOpeningThePreferredWithEveryAgentInItsMenu) {
  std::vector<QString> opened;
  OpenInAgentButton button({codex, zed}, QStringLiteral("zed"), 28,
                           [&opened](const QString& id) { opened.push_back(id); });
  EXPECT_EQ(button.pillButton(), nullptr);
  ASSERT_NE(button.menuButton(), nullptr);
  AgentMenuButton& main = *button.menuButton();
  // The preferred zed drives the title although codex comes first in the list.
  EXPECT_EQ(main.title(), QStringLiteral("Open in Zed \u2197"));
  EXPECT_EQ(main.toolTip(),
            QStringLiteral("Opens Zed with the prompt filled in; you send it. The menu has the other agents."));
  EXPECT_EQ(main.popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(main.font(), PillLabel::textStyle(28).font());

  button.resize(button.sizeHint());
  // x = 10 is in the main part, well left of the menu strip, so the click opens the primary choice
  // instead of popping the menu.
  QTest::mouseClick(&main, Qt::LeftButton, {}, QPoint(10, main.height() / 2));
  EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("zed")});
  EXPECT_TRUE(main.menuArea().isValid());
  EXPECT_EQ(main.menuArea().right(), main.width() - 1);
  // The menu strip is 22 px wide at the trailing edge; QRect::right() is inclusive, hence width()
  // - 1.
  EXPECT_EQ(main.menuArea().width(), 22);

  ASSERT_NE(button.menu(), nullptr);
  // The menu repeats the primary choice and keeps the list order, and its entries carry no arrow.
  const QList<QAction*> actions = button.menu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Open in Codex"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Open in Zed"));
  EXPECT_TRUE(actions[0]->icon().isNull());
  actions[0]->trigger();
  actions[1]->trigger();
  // Each trigger appends its id after the earlier click, giving zed, codex, zed.
  EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("zed"), QStringLiteral("codex"), QStringLiteral("zed")}));

  // An empty callback is accepted, the unknown preferred id falls back to codex, and the font
  // follows the 32 px height.
  OpenInAgentButton regular({codex, zed}, QStringLiteral("none"), 32, {});
  EXPECT_EQ(regular.menuButton()->title(), QStringLiteral("Open in Codex \u2197"));
  EXPECT_EQ(regular.menuButton()->font(), PillLabel::textStyle(32).font());
}

TEST(AgentButtonTest, NamesAreShownAsPlainText) {
  const AgentButtonChoice odd{QStringLiteral("odd"), QStringLiteral("R&D <i>bot</i>"), std::nullopt};
  OpenInAgentButton button({odd, codex}, QStringLiteral("odd"), 28, {});
  const QString toolTip = button.menuButton()->toolTip();
  // Escaped inside an explicit rich-text frame, so the tags show as written.
  EXPECT_TRUE(toolTip.contains(QStringLiteral("R&amp;D &lt;i&gt;bot&lt;/i&gt;")));
  // The "&" is doubled in the button and menu texts so Qt shows it instead of taking a mnemonic,
  // and the tags stay literal.
  EXPECT_EQ(button.menuButton()->text(), QStringLiteral("Open in R&&D <i>bot</i> \u2197"));
  EXPECT_EQ(button.menu()->actions()[0]->text(), QStringLiteral("Open in R&&D <i>bot</i>"));
  EXPECT_TRUE(button.menuButton()->shortcut().isEmpty());
}

TEST(AgentButtonTest, IconsComeFromAFileOrTheThemeAndOnlyWhenThere) {
  // Without a reference, with an empty one, or with a path to no file, the icon is null.
  EXPECT_TRUE(agentIcon(std::nullopt).isNull());
  EXPECT_TRUE(agentIcon(QString()).isNull());
  EXPECT_TRUE(agentIcon(QStringLiteral("/no/such/icon.png")).isNull());
  // The fixture image is written at run time into the render directory, so the file-path branch
  // has a real file to load.
  const QString file = WidgetRender::directory() + QStringLiteral("/agent-icon-fixture.png");
  QImage square(16, 16, QImage::Format_ARGB32);
  square.fill(Qt::blue);
  ASSERT_TRUE(square.save(file));
  EXPECT_FALSE(agentIcon(file).isNull());

  const AgentButtonChoice withFile{QStringLiteral("cursor"), QStringLiteral("Cursor"), file};
  OpenInAgentButton button({codex, withFile}, QString(), 28, {});
  // With an empty preferred id codex is primary; only the choice with a file gets an icon on its
  // menu entry.
  EXPECT_TRUE(button.menu()->actions()[0]->icon().isNull());
  EXPECT_FALSE(button.menu()->actions()[1]->icon().isNull());
}

TEST(AgentButtonTest, RenderOfOneAndSeveralAgents) {
  QWidget sheet;
  auto* column = new QVBoxLayout(&sheet);
  column->addWidget(new OpenInAgentButton({codex}, QString(), 28, {}));
  column->addWidget(new OpenInAgentButton({codex, zed}, QStringLiteral("zed"), 28, {}));
  column->addWidget(new OpenInAgentButton({codex, zed}, QStringLiteral("zed"), 32, {}));
  // Both sizes of the menu button are rendered next to the single pill, in the light and the dark
  // appearance.
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(sheet, "agent-buttons");
  EXPECT_FALSE(renders.light.isNull());
}

}  // namespace agent_button_test
