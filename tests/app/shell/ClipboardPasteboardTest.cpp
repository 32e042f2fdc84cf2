/*
 * Checks that writing text through the shared clipboard pasteboard replaces every format already
 * on the system clipboard, keeps non-ASCII text intact, and always hands back the same instance.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/shell/ClipboardPasteboard.h"

namespace clipboard_pasteboard_test {

TEST(ClipboardPasteboardTest, ReplacesEverythingOnTheClipboardWithThePlainText) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clipboard takes ownership of this data. It holds both HTML and text, so stale formats can
  // be detected afterwards.
  auto* earlier = new QMimeData;
  earlier->setHtml(QStringLiteral("<b>earlier</b>"));
  earlier->setText(QStringLiteral("earlier"));
  clipboard->setMimeData(earlier);

  ClipboardPasteboard::general()->setText("Look at finding a — “drain” ✓");
  EXPECT_EQ(clipboard->text(), QStringLiteral("Look at finding a — “drain” ✓"));
  // No HTML remains, so the earlier contents were replaced as a whole rather than just having
  // their text overwritten.
  EXPECT_FALSE(clipboard->mimeData()->hasHtml());
  EXPECT_EQ(ClipboardPasteboard::general(), ClipboardPasteboard::general());
}

}  // namespace clipboard_pasteboard_test
