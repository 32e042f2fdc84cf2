#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/reader/DisplayText.h"

// What may be stored as a note on a finding and as the name of whoever
// writes one, and how a stored note is shown again. Notes and authors come
// from the app and from the command-line tool, so a stored note is treated as
// untrusted whenever it is shown.
namespace NoteText {

// Limits in characters (grapheme clusters).
inline constexpr int64_t maxTextCharacters = 8000;
inline constexpr int64_t maxAuthorCharacters = 64;

// Why a note or an author was refused.
class Problem : public std::exception {
 public:
  enum class Kind { tooLong, authorTooLong, empty, emptyAuthor, authorHasControlCharacters };

  static Problem tooLong(int64_t characters, int64_t limit);
  static Problem authorTooLong(int64_t limit);
  static Problem empty();
  static Problem emptyAuthor();
  static Problem authorHasControlCharacters();

  Kind kind() const { return kind_; }
  // The note's characters (tooLong only).
  int64_t characters() const { return characters_; }
  // The limit (tooLong and authorTooLong only).
  int64_t limit() const { return limit_; }

  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const Problem& a, const Problem& b) {
    return a.kind_ == b.kind_ && a.characters_ == b.characters_ && a.limit_ == b.limit_;
  }

 private:
  Problem(Kind kind, int64_t characters, int64_t limit);

  Kind kind_;
  int64_t characters_ = 0;
  int64_t limit_ = 0;
  std::string description_;
};

// The note to store: line breaks made LF, NUL characters removed, white
// space trimmed at both ends; throws `empty` or `tooLong`. Everything else
// inside the text stays as it came.
std::string text(std::string_view note);

// The author to store: trimmed, free of control characters and line breaks
// (every one of them, U+2028 and U+2029 included, so a stored author is
// always one line), made safe to show, and not empty or too long.
std::string author(std::string_view author);

// A stored note made safe to show, line breaks kept.
std::string display(std::string_view note);

// A one-line preview of a stored note, cut to `maxCharacters`.
std::string preview(std::string_view note, int64_t maxCharacters);

// The shown lines of a stored note, and whether anything was cut.
DisplayText::Lines lines(std::string_view note, int64_t maxLines, int64_t maxLineCharacters);

}  // namespace NoteText
