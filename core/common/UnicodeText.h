#pragma once

#include <string>
#include <string_view>

// UTF-8 texts that come from outside (file names, report headers): decoded
// with invalid sequences replaced, and compared the way the system orders
// names.
namespace UnicodeText {

// The text with every invalid UTF-8 sequence replaced by U+FFFD; valid text
// comes back unchanged.
std::string replacingInvalidUtf8(std::string_view bytes);

// The canonically composed form (NFC) of valid UTF-8 text; invalid input is
// repaired first.
std::string canonicallyComposed(std::string_view text);

// Ordinary text order: Unicode scalar order of the canonically composed
// texts (byte order for ASCII).
bool isOrderedBefore(std::string_view a, std::string_view b);

}  // namespace UnicodeText
