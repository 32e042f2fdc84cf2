#pragma once

#include <string>

#include "core/reader/JsonForm.h"

// The JSON text the tool prints, for a terminal or for a program reading its
// output.
namespace JsonText {

// The value as JSON text, indented by two spaces. Bytes of texts that are not
// valid UTF-8 become U+FFFD. Besides JSON's own escapes (quotation mark,
// backslash, below U+0020), every scalar that would take a terminal off its
// line, reorder what follows or show as nothing (DisplayText::escapes: DEL,
// U+0080 to U+009F, U+2028, U+2029 and the invisible format characters, the
// bidirectional controls among them) is written as "\uXXXX", above U+FFFF as
// its two surrogates' "\uXXXX\uXXXX", so the text shows as it is and parses
// back to the same value.
std::string printed(const JsonForm::Json& json);

}  // namespace JsonText
