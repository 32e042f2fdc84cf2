#pragma once

#include <QString>

#include <string>

#include "design/DesignColor.h"
#include "design/TextStyle.h"

class QLabel;
class QWidget;
class TextLabel;

// The one way screens show texts that arrive in content values (app and
// process names, titles, messages): always as plain text, never read as
// markup, so a name such as "<b>x</b>" shows exactly those characters.
namespace ContentText {

QString text(const std::string& text);

// A label that wraps at the width it gets and draws the text as it stands
// (the equivalent of Qt::PlainText); assistive tools read the same text.
TextLabel* label(const std::string& text, const TextStyle& style, const DynamicColor& color = Palette::label(),
                 QWidget* parent = nullptr);

// A label made by `label` given another text, for assistive tools as well.
void setText(TextLabel& label, const std::string& text);

// A label in the secondary text colour that takes the width it gets.
TextLabel* secondaryLabel(const std::string& text, const TextStyle& style);

// A text the reader can select with the mouse and copy: a QLabel that
// wraps, never reads the text as markup, and keeps its palette colour in step
// with the appearance.
QLabel* selectableLabel(const std::string& text, const TextStyle& style, const DynamicColor& color = Palette::label(),
                        QWidget* parent = nullptr);

// A tool tip of a content text, escaped where Qt would take it for rich text.
void setToolTip(QWidget& widget, const std::string& text);

}  // namespace ContentText
