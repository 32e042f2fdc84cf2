/*
 * Prepares outside texts so Qt shows them literally, in mnemonic texts and tool tips.
 */
#include "design/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString forMnemonicText(const QString& text) {
  QString doubled = text;
  doubled.replace(QLatin1Char('&'), QLatin1String("&&"));
  return doubled;
}

QString forToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) {
    return text;
  }
  // Escaped inside an explicit rich-text frame, markup characters appear as written.
  return QLatin1String("<qt>") + text.toHtmlEscaped() + QLatin1String("</qt>");
}

}  // namespace PlainText
