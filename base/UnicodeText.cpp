/*
 * Implements the UnicodeText functions on top of utf8proc. A local UTF-8 decoder reads the text
 * one scalar at a time and turns each ill-formed sequence into U+FFFD. forEachScalar runs that
 * decoder for replacement, case mapping, trimming, grapheme splitting and conversion to scalars.
 * Comparison and equality first replace invalid bytes and normalize both texts to NFC, then
 * compare bytes. The slicing, prefix, suffix and split routines work byte by byte when the text is
 * ASCII without CR; otherwise they cut the text at grapheme boundaries and compare the pieces
 * canonically, and the slices they return point into the caller's text.
 */
#include "base/UnicodeText.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace UnicodeText {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Decodes one scalar at the start of `bytes` (not empty). Returns the number of
// bytes read: a valid sequence, or the maximal invalid subpart (at least one
// byte), which decodes to U+FFFD.
size_t decodeScalar(std::string_view bytes, char32_t& scalar) {
  const auto at = [&bytes](size_t index) { return static_cast<unsigned char>(bytes[index]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) {
    scalar = lead;
    return 1;
  }
  size_t length = 0;
  // The allowed range of the second byte narrows for some leads: E0 needs A0..BF to reject
  // overlong three-byte forms, ED stops at 9F to exclude the surrogates D800..DFFF, F0 needs
  // 90..BF to reject overlong four-byte forms, and F4 stops at 8F to stay at or below U+10FFFF.
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  // Lone continuation bytes, C0 and C1 (which could only start overlong forms) and F5..FF reach
  // the else branch and read as one U+FFFD byte.
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    scalar = replacementCharacter;
    return 1;
  }
  // The lead keeps its low 5, 4 or 3 payload bits and each continuation byte adds six more; for
  // example E2 82 AC gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t index = 1; index < length; ++index) {
    // A missing byte at the end of the text, or a byte out of range, ends the sequence: the bytes
    // before it are the maximal invalid subpart, so returning index consumes them, and the
    // offending byte is decoded again as the next lead.
    const bool valid = index < bytes.size() &&
                       (index == 1 ? inRange(at(index), secondLow, secondHigh) : inRange(at(index), 0x80, 0xBF));
    if (!valid) {
      scalar = replacementCharacter;
      return index;
    }
    value = (value << 6) | (at(index) & 0x3F);
  }
  scalar = value;
  return length;
}

void appendScalar(std::string& out, char32_t scalar) {
  // One scalar takes at most four bytes in UTF-8; utf8proc returns how many it wrote.
  utf8proc_uint8_t buffer[4];
  const auto written = utf8proc_encode_char(static_cast<utf8proc_int32_t>(scalar), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
}

// Calls visit(scalar, offset, length) for every scalar of the text.
template <typename Visit>
void forEachScalar(std::string_view text, Visit&& visit) {
  // decodeScalar always returns at least one, so every step advances and the loop ends; offset and
  // length let callers slice the original bytes.
  size_t offset = 0;
  while (offset < text.size()) {
    char32_t scalar = 0;
    const size_t length = decodeScalar(text.substr(offset), scalar);
    visit(scalar, offset, length);
    offset += length;
  }
}

std::string mappedScalars(std::string_view text, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::string out;
  // Only an estimate: case maps can change the byte length, and each invalid byte that becomes
  // U+FFFD grows to three bytes.
  out.reserve(text.size());
  forEachScalar(text, [&](char32_t scalar, size_t, size_t) {
    appendScalar(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(scalar))));
  });
  return out;
}

bool isBlank(char32_t scalar) {
  // Tab is checked separately because its category is Cc, not Zs; line breaks are in neither, so
  // trimmingBlanks keeps them.
  return scalar == U'\t' || utf8proc_category(static_cast<utf8proc_int32_t>(scalar)) == UTF8PROC_CATEGORY_ZS;
}

// The text without the scalars that `trimmed` accepts at both ends.
std::string_view trimming(std::string_view text, bool (*trimmed)(char32_t)) {
  // begin starts past the end and end at zero, so an empty text, or one made only of trimmed
  // scalars, leaves begin >= end and gives an empty slice; otherwise begin is the first kept
  // scalar and end the byte after the last, e.g. "  ab " gives 2 and 4.
  size_t begin = text.size();
  size_t end = 0;
  forEachScalar(text, [&](char32_t scalar, size_t offset, size_t length) {
    if (!trimmed(scalar)) {
      begin = std::min(begin, offset);
      end = offset + length;
    }
  });
  return begin >= end ? text.substr(0, 0) : text.substr(begin, end - begin);
}

// ASCII texts without a carriage return have one character per byte (the only
// ASCII cluster of two bytes is CR LF).
bool isOneCharacterPerByte(std::string_view text) {
  return isASCII(text) && text.find('\r') == std::string_view::npos;
}

}  // namespace

std::string replacingInvalidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Valid sequences are copied unchanged; an invalid subpart is written as U+FFFD, and so is a
  // real U+FFFD in the input, which encodes to the same three bytes.
  forEachScalar(bytes, [&](char32_t scalar, size_t offset, size_t length) {
    if (scalar == replacementCharacter) {
      appendScalar(out, scalar);
    } else {
      out.append(bytes.substr(offset, length));
    }
  });
  return out;
}

std::string canonicallyComposed(std::string_view text) {
  // ASCII is already in NFC, so it is copied without calling utf8proc.
  if (isASCII(text)) {
    return std::string(text);
  }
  // Invalid bytes are replaced first because utf8proc_map rejects ill-formed UTF-8.
  const std::string valid = replacingInvalidUtf8(text);
  utf8proc_uint8_t* mapped = nullptr;
  // STABLE with COMPOSE asks utf8proc for NFC; it allocates the result, which is released with
  // free on both paths.
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                   static_cast<utf8proc_ssize_t>(valid.size()), &mapped,
                                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0 || mapped == nullptr) {
    // Only an allocation failure gets here: the input is valid UTF-8.
    std::free(mapped);
    return valid;
  }
  std::string result(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
  std::free(mapped);
  return result;
}

std::strong_ordering compareCanonically(std::string_view a, std::string_view b) {
  // UTF-8 orders bytes the way it orders scalar values, so comparing the
  // normalized bytes compares the scalars.
  if (isASCII(a) && isASCII(b)) {
    // NFC leaves ASCII unchanged, so the plain byte comparison gives the same order without
    // allocating.
    return a <=> b;
  }
  const std::string left = canonicallyComposed(a);
  const std::string right = canonicallyComposed(b);
  return std::string_view(left) <=> std::string_view(right);
}

bool isOrderedBefore(std::string_view a, std::string_view b) {
  return compareCanonically(a, b) == std::strong_ordering::less;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  // Identical bytes are always canonically equal, which skips normalization in the common case.
  if (a == b) {
    return true;
  }
  return compareCanonically(a, b) == std::strong_ordering::equal;
}

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> result;
  if (isOneCharacterPerByte(text)) {
    result.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index) {
      result.push_back(text.substr(index, 1));
    }
    return result;
  }
  // state carries utf8proc's grapheme-break state from one pair of scalars to the next, which
  // multi-scalar rules such as emoji sequences and regional-indicator pairs need; it starts at
  // zero for each text.
  utf8proc_int32_t state = 0;
  char32_t previous = 0;
  size_t start = 0;
  forEachScalar(text, [&](char32_t scalar, size_t offset, size_t) {
    // A break before the scalar at offset closes the piece that began at start; no break is tested
    // before the first scalar.
    if (offset > 0 &&
        utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                         static_cast<utf8proc_int32_t>(scalar), &state)) {
      result.push_back(text.substr(start, offset - start));
      start = offset;
    }
    previous = scalar;
  });
  // The last piece has no break after it, so it is added here; an empty text gives no pieces.
  if (start < text.size()) {
    result.push_back(text.substr(start));
  }
  return result;
}

size_t characterCount(std::string_view text) {
  return isOneCharacterPerByte(text) ? text.size() : characters(text).size();
}

std::string_view prefixCharacters(std::string_view text, size_t count) {
  if (isOneCharacterPerByte(text)) {
    return text.substr(0, std::min(count, text.size()));
  }
  const auto pieces = characters(text);
  if (count >= pieces.size()) {
    return text;
  }
  // The start of the first character left out is the prefix's length in bytes; with "e" + U+0301
  // (3 bytes) then "x", count 1 gives the first 3 bytes.
  return text.substr(0, static_cast<size_t>(pieces[count].data() - text.data()));
}

std::string_view droppingLastCharacters(std::string_view text, size_t count) {
  if (isOneCharacterPerByte(text)) {
    // Clamping count to the size keeps the subtraction from wrapping.
    return text.substr(0, text.size() - std::min(count, text.size()));
  }
  if (count == 0) {
    return text;
  }
  const auto pieces = characters(text);
  if (count >= pieces.size()) {
    return text.substr(0, 0);
  }
  // pieces.size() - count is the index of the first dropped character, in range because count <
  // pieces.size(); its byte offset is the length kept.
  const auto& firstDropped = pieces[pieces.size() - count];
  return text.substr(0, static_cast<size_t>(firstDropped.data() - text.data()));
}

bool hasSuffixByCharacters(std::string_view suffix, std::string_view subject) {
  if (suffix.empty()) {
    return true;
  }
  // Bytes equal characters only when both texts pass: subject "a\r\n" ends in the byte "\n", but
  // its last character is CR LF, so suffix "\n" must not match.
  if (isOneCharacterPerByte(suffix) && isOneCharacterPerByte(subject)) {
    return subject.size() >= suffix.size() && subject.substr(subject.size() - suffix.size()) == suffix;
  }
  const auto suffixCharacters = characters(suffix);
  const auto subjectCharacters = characters(subject);
  // A subject with fewer characters cannot end with the suffix; this check also keeps subjectIt
  // from running past rend.
  if (subjectCharacters.size() < suffixCharacters.size()) {
    return false;
  }
  // From the ends towards the starts, stopping at the first difference.
  auto subjectIt = subjectCharacters.rbegin();
  for (auto it = suffixCharacters.rbegin(); it != suffixCharacters.rend(); ++it, ++subjectIt) {
    // Each pair compares canonically, so a precomposed "é" on one side matches "e" + U+0301 on the
    // other.
    if (!canonicallyEqual(*it, *subjectIt)) {
      return false;
    }
  }
  return true;
}

bool hasPrefixByCharacters(std::string_view prefix, std::string_view subject) {
  if (prefix.empty()) {
    return true;
  }
  if (isOneCharacterPerByte(prefix) && isOneCharacterPerByte(subject)) {
    // substr clamps to the subject's size, so a shorter subject compares unequal instead of
    // failing.
    return subject.substr(0, prefix.size()) == prefix;
  }
  const auto prefixCharacters = characters(prefix);
  const auto subjectCharacters = characters(subject);
  if (subjectCharacters.size() < prefixCharacters.size()) {
    return false;
  }
  for (size_t index = 0; index < prefixCharacters.size(); ++index) {
    // Whole characters must match: a subject starting "e" + U+0301 does not start with "e", since
    // its first character is the accented one.
    if (!canonicallyEqual(prefixCharacters[index], subjectCharacters[index])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> splitByCharacter(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // The byte scan is used only for a one-byte separator in ASCII text without CR, where each byte
  // is a whole character.
  if (separator.size() == 1 && isOneCharacterPerByte(text)) {
    size_t start = 0;
    for (size_t found = text.find(separator[0]); found != std::string_view::npos;
         found = text.find(separator[0], start)) {
      pieces.push_back(text.substr(start, found - start));
      start = found + 1;
    }
    // The piece after the last separator is always added, so n separators give n + 1 pieces and an
    // empty text gives one empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
  }
  size_t start = 0;
  for (const auto character : characters(text)) {
    // The separator must equal a whole character, so one that is only the base of a larger
    // character, such as a letter followed by a combining mark, does not split there.
    if (canonicallyEqual(character, separator)) {
      // characters returns slices of text, so the distance between the pointers is the byte
      // offset.
      const auto offset = static_cast<size_t>(character.data() - text.data());
      pieces.push_back(text.substr(start, offset - start));
      start = offset + character.size();
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view trimmingBlanks(std::string_view text) { return trimming(text, isBlank); }

bool isWhiteSpace(char32_t scalar) {
  // utf8proc does not carry this property; these are all its scalars.
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range ranges[] = {
      {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
      {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
  };
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [scalar](const Range& range) { return scalar >= range.first && scalar <= range.last; });
}

std::string_view trimmingWhiteSpace(std::string_view text) { return trimming(text, isWhiteSpace); }

// utf8proc_toupper maps one scalar to one scalar; invalid bytes come out as U+FFFD, since
// mappedScalars decodes them first.
std::string upperCased(std::string_view text) { return mappedScalars(text, utf8proc_toupper); }

std::string lowerCased(std::string_view text) { return mappedScalars(text, utf8proc_tolower); }

bool isAlphanumeric(char32_t scalar) {
  // Letters and marks return true here; every other category goes to isNumeric, so Nd, Nl and No
  // count as well.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return isNumeric(scalar);
  }
}

bool isNumeric(char32_t scalar) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(scalar))) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool isFormat(char32_t scalar) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(scalar)) == UTF8PROC_CATEGORY_CF;
}

std::u32string scalars(std::string_view text) {
  std::u32string result;
  // Each scalar takes at least one byte, so the byte size bounds the count.
  result.reserve(text.size());
  forEachScalar(text, [&](char32_t scalar, size_t, size_t) { result.push_back(scalar); });
  return result;
}

std::string fromScalars(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (const char32_t scalar : scalars) {
    // Values above U+10FFFF and surrogates, which UTF-8 cannot encode, become U+FFFD.
    const bool valid = scalar < 0x110000 && !(scalar >= 0xD800 && scalar <= 0xDFFF);
    appendScalar(out, valid ? scalar : replacementCharacter);
  }
  return out;
}

}  // namespace UnicodeText
