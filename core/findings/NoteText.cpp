/*
 * Checks and normalises notes and authors before they are stored, throwing a Problem that carries
 * its kind, its figures and a ready description; the display helpers only pass a stored note on to
 * DisplayText. Both text and author first replace invalid UTF-8, then trim and count grapheme
 * clusters against the limits. In author the order matters: control characters are refused on the
 * trimmed input, then it is sanitised, and visibility and length are judged on the sanitised
 * result.
 */
#include "core/findings/NoteText.h"

#include "base/UnicodeText.h"

namespace NoteText {

// The description is built once here, so what() can return a pointer into a string that lives as
// long as the Problem.
Problem::Problem(Kind kind, int64_t characters, int64_t limit)
    : kind_(kind), characters_(characters), limit_(limit) {
  switch (kind) {
    case Kind::tooLong:
      description_ = "the note has " + std::to_string(characters) + " characters; the limit is " +
                     std::to_string(limit);
      break;
    case Kind::authorTooLong:
      description_ = "the author is longer than " + std::to_string(limit) + " characters";
      break;
    case Kind::empty:
      description_ = "the note is empty";
      break;
    case Kind::emptyAuthor:
      description_ = "the author is empty";
      break;
    case Kind::authorHasControlCharacters:
      description_ = "the author contains control characters or line breaks";
      break;
  }
}

Problem Problem::tooLong(int64_t characters, int64_t limit) { return Problem(Kind::tooLong, characters, limit); }
Problem Problem::authorTooLong(int64_t limit) { return Problem(Kind::authorTooLong, 0, limit); }
Problem Problem::empty() { return Problem(Kind::empty, 0, 0); }
Problem Problem::emptyAuthor() { return Problem(Kind::emptyAuthor, 0, 0); }
Problem Problem::authorHasControlCharacters() { return Problem(Kind::authorHasControlCharacters, 0, 0); }

namespace {

// C0 controls (tab and line feed included), DEL, C1 controls, and every
// other line break, so that an author can never hold a line.
bool isRefusedInAuthor(char32_t scalar) {
  // Tab (0x09) and LF (0x0A) fall under 0x20; 0x7F to 0x9F is DEL plus the C1 range.
  return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) ||
         DisplayText::scalarClass(scalar) == DisplayText::ScalarClass::lineBreak;
}

}  // namespace

std::string text(std::string_view note) {
  const std::string valid = UnicodeText::replacingInvalidUtf8(note);
  std::string unified;
  unified.reserve(valid.size());
  // Copying byte by byte keeps the text valid UTF-8, since CR and NUL are ASCII and never occur
  // inside a multi-byte sequence.
  for (size_t index = 0; index < valid.size(); ++index) {
    const char byte = valid[index];
    if (byte == '\r') {
      // CR LF and a lone CR both become one LF.
      unified += '\n';
      // "a\r\nb" and "a\rb" both give "a\nb", while "\r\r\n" gives two LFs.
      if (index + 1 < valid.size() && valid[index + 1] == '\n') {
        ++index;
      }
    } else if (byte != '\0') {
      unified += byte;
    }
  }
  const std::string_view trimmed = UnicodeText::trimmingWhiteSpace(unified);
  if (trimmed.empty()) {
    throw Problem::empty();
  }
  // Counted after trimming, so surrounding white space never counts toward maxTextCharacters.
  const auto characters = static_cast<int64_t>(UnicodeText::characterCount(trimmed));
  if (characters > maxTextCharacters) {
    throw Problem::tooLong(characters, maxTextCharacters);
  }
  return std::string(trimmed);
}

std::string author(std::string_view author) {
  const std::string valid = UnicodeText::replacingInvalidUtf8(author);
  const std::string_view trimmed = UnicodeText::trimmingWhiteSpace(valid);
  if (trimmed.empty()) {
    throw Problem::emptyAuthor();
  }
  for (const char32_t scalar : UnicodeText::scalars(trimmed)) {
    if (isRefusedInAuthor(scalar)) {
      throw Problem::authorHasControlCharacters();
    }
  }
  std::string safe = DisplayText::sanitized(trimmed, true);
  // Invisible characters are dropped by sanitising; what is left must still
  // show something.
  if (!DisplayText::hasVisibleScalar(safe)) {
    throw Problem::emptyAuthor();
  }
  // The limit applies to the sanitised author that is returned, so characters dropped by
  // sanitising do not count; the Problem carries only the limit, not the count.
  if (static_cast<int64_t>(UnicodeText::characterCount(safe)) > maxAuthorCharacters) {
    throw Problem::authorTooLong(maxAuthorCharacters);
  }
  return safe;
}

// Unlike text, nothing is refused here: the stored note is sanitised for showing and returned.
std::string display(std::string_view note) { return DisplayText::sanitized(note, true); }

std::string preview(std::string_view note, int64_t maxCharacters) { return DisplayText::singleLine(note, maxCharacters); }

DisplayText::Lines lines(std::string_view note, int64_t maxLines, int64_t maxLineCharacters) {
  return DisplayText::lines(note, maxLines, maxLineCharacters);
}

}  // namespace NoteText
