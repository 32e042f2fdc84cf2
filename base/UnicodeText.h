#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode rules for names and paths. Texts are UTF-8; bytes that are not valid
// UTF-8 are read as U+FFFD, so nothing here fails on outside input.
//
// A "character" is an extended grapheme cluster: what a reader sees as one
// letter, such as "e" followed by a combining accent. Characters compare by
// canonical equivalence, so "é" written precomposed (NFC) equals "e" + U+0301
// (NFD).
namespace UnicodeText {

// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string replacingInvalidUtf8(std::string_view bytes);

// The canonical composition (NFC) of the text.
std::string canonicallyComposed(std::string_view text);

// Orders texts by Unicode scalar values after canonical normalization:
// case-sensitive, no locale, and canonically equivalent texts are equal.
std::strong_ordering compareCanonically(std::string_view a, std::string_view b);
bool canonicallyEqual(std::string_view a, std::string_view b);
// compareCanonically(a, b) is less.
bool isOrderedBefore(std::string_view a, std::string_view b);

// The characters (grapheme clusters) of the text, in order, as slices of it.
std::vector<std::string_view> characters(std::string_view text);
size_t characterCount(std::string_view text);
// The first `count` characters (the whole text when it has fewer).
std::string_view prefixCharacters(std::string_view text, size_t count);
// The text without its last `count` characters (empty when it has fewer).
std::string_view droppingLastCharacters(std::string_view text, size_t count);

// True when the last characters of the subject equal, one by one and in
// order, all the characters of the suffix. An empty suffix is a suffix of
// everything.
bool hasSuffixByCharacters(std::string_view suffix, std::string_view subject);
// The same for the first characters.
bool hasPrefixByCharacters(std::string_view prefix, std::string_view subject);

// Splits at every character equal to the separator (a one-character text),
// keeping empty pieces: "/a//b" gives "", "a", "", "b".
std::vector<std::string_view> splitByCharacter(std::string_view text, std::string_view separator);

// Removes leading and trailing blanks: tabs and space separators (Zs), not
// line breaks.
std::string_view trimmingBlanks(std::string_view text);

// The Unicode White_Space property (spaces, tabs and line breaks).
bool isWhiteSpace(char32_t scalar);
// Removes White_Space scalars, line breaks included, at both ends.
std::string_view trimmingWhiteSpace(std::string_view text);

// Simple (one scalar to one scalar) case mappings.
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);

// Letters, marks and digits (general categories L*, M*, Nd, Nl, No).
bool isAlphanumeric(char32_t scalar);
// Numbers (general categories Nd, Nl, No).
bool isNumeric(char32_t scalar);
// Invisible format characters (general category Cf): the bidirectional
// marks and controls, zero-width spaces and joiners, U+FEFF, U+00AD, the tag
// characters and the like.
bool isFormat(char32_t scalar);
// The scalars of the text, invalid bytes read as U+FFFD.
std::u32string scalars(std::string_view text);
std::string fromScalars(std::u32string_view scalars);

}  // namespace UnicodeText
