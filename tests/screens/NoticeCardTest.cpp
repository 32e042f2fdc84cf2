/*
 * Checks NoticeCard, built from a StateMessage holding a title, a message, a symbol name and an
 * optional command. It also checks the ContentText helpers that put content text on screen. The
 * first test sizes the card to its height at 300 px, checks the labels, the single warning-toned
 * symbol circle, the padding and the radius, then shows it and renders light and dark images. The
 * other tests cover a card without a message and markup that must appear as literal text.
 */
#include "screens/NoticeCard.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"
#include "tests/support/qt/WidgetRender.h"

namespace notice_card_test {

// The command is set, yet the card must show no button for it and must not print it in any label.
const StateMessage stopped{"The collector is not running", "Live numbers still work; history stopped 2h 5m ago.",
                           "pause.circle", "quillmere collector start"};

TEST(NoticeCardTest, ShowsTitleMessageAndSymbolButNoButtonForTheCommand) {
  NoticeCard card(stopped);
  // The card's height depends on its width, so the resize asks heightForWidth to give the message
  // room to wrap.
  ASSERT_TRUE(card.hasHeightForWidth());
  card.resize(300, card.heightForWidth(300));
  EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("The collector is not running"));
  ASSERT_NE(card.messageLabel(), nullptr);
  EXPECT_EQ(card.messageLabel()->text(), QStringLiteral("Live numbers still work; history stopped 2h 5m ago."));
  const auto circles = card.findChildren<IconCircle*>();
  ASSERT_EQ(circles.size(), 1);
  EXPECT_EQ(circles[0]->symbol(), "pause.circle");
  EXPECT_EQ(circles[0]->tone(), IconCircle::Tone::warning);
  EXPECT_TRUE(card.findChildren<QAbstractButton*>().isEmpty());
  for (const QString& text : {card.titleLabel()->text(), card.messageLabel()->text()}) {
    EXPECT_FALSE(text.contains(QStringLiteral("quillmere collector start")));
  }
  EXPECT_EQ(card.padding(), (EdgeInsets{14, 16, 14, 16}));
  EXPECT_EQ(card.radius(), 18);
  // The message wraps onto as many lines as it needs.
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  EXPECT_GT(card.messageLabel()->height(), card.titleLabel()->height());
  // The message label gets at least the height it asks for at its own width, so no wrapped line is
  // cut off.
  EXPECT_GE(card.messageLabel()->height(), card.messageLabel()->heightForWidth(card.messageLabel()->width()));
  WidgetRender::renderLightAndDark(card, QStringLiteral("notice-card"));
}

TEST(NoticeCardTest, WithoutAMessageShowsTheTitleAlone) {
  // An empty message leaves messageLabel null, and the title is the only TextLabel child.
  NoticeCard card({"Reading", "", "clock", std::nullopt});
  EXPECT_EQ(card.messageLabel(), nullptr);
  EXPECT_EQ(card.findChildren<TextLabel*>().size(), 1);
}

TEST(ContentTextTest, MarkupInContentShowsLiterally) {
  const std::string name = "<b>x</b>";
  NoticeCard card({name, name, "app", std::nullopt});
  EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("<b>x</b>"));
  EXPECT_EQ(card.titleLabel()->accessibleName(), QStringLiteral("<b>x</b>"));
  // Drawn as eight characters, not as a bold "x".
  std::unique_ptr<TextLabel> plainX(ContentText::label("x", TextStyle::semibold13));
  // The eight characters of "<b>x</b>" must be wider than four plain x's, which a single bold x
  // would not be.
  EXPECT_GT(card.titleLabel()->sizeHint().width(), 4 * plainX->sizeHint().width());

  QWidget widget;
  ContentText::setToolTip(widget, name);
  // Text with tags is escaped and wrapped in <qt> so the tooltip shows the tags as written. Text
  // without tags is set unchanged, even when it has an ampersand.
  EXPECT_EQ(widget.toolTip(), QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt;</qt>"));
  ContentText::setToolTip(widget, "Xcode & Safari");
  EXPECT_EQ(widget.toolTip(), QStringLiteral("Xcode & Safari"));
}

}  // namespace notice_card_test
