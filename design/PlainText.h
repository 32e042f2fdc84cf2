#pragma once

#include <QString>

// Texts from outside (app and agent names) are shown as they stand: these
// keep Qt from reading them as markup or as keyboard mnemonics.
namespace PlainText {

// For a button, action or menu text, where Qt takes "&" as a mnemonic mark:
// every "&" doubled.
QString forMnemonicText(const QString& text);

// For a tool tip, which Qt draws as rich text when it looks like markup: such
// a text is escaped inside an explicit rich-text frame; any other is kept.
QString forToolTip(const QString& text);

}  // namespace PlainText
