/*
 * Tests NoteText's checks on notes and authors and its display helpers. text() normalises a note
 * and throws a Problem when the note is empty or over 8000 characters. author() trims and drops
 * invisible format characters, and refuses empty, overlong or control-bearing names. Limits count
 * characters, not bytes. textProblem and authorProblem turn an expected throw into a value that
 * EXPECT_EQ can compare.
 */
#include "core/findings/NoteText.h"

#include <gtest/gtest.h>

#include <string>

namespace note_text_test {

std::string repeated(const std::string& piece, size_t count) {
  std::string text;
  for (size_t index = 0; index < count; ++index) {
    text += piece;
  }
  return text;
}

// Returns the Problem that NoteText::text throws for a note the test expects to be refused. If
// text accepts the note instead, ADD_FAILURE fails the test with the note in the message but lets
// it continue, so a Problem is still returned for the caller's comparison.
NoteText::Problem textProblem(const std::string& note) {
  try {
    NoteText::text(note);
  } catch (const NoteText::Problem& problem) {
    return problem;
  }
  ADD_FAILURE() << "accepted: " << note;
  return NoteText::Problem::empty();
}

NoteText::Problem authorProblem(const std::string& author) {
  try {
    NoteText::author(author);
  } catch (const NoteText::Problem& problem) {
    return problem;
  }
  ADD_FAILURE() << "accepted: " << author;
  return NoteText::Problem::emptyAuthor();
}

TEST(NoteTextTest, NotesAreNormalised) {
  struct Case {
    const char* name;
    std::string note;
    std::string stored;
  };
  // Ends are trimmed, including U+2028 and U+2029, and CR LF and lone CR both become LF. Tabs,
  // blank lines, double spaces and zero-width characters inside are kept, and a byte that is not
  // valid UTF-8 becomes U+FFFD.
  const Case cases[] = {
      {"trimmed, CR LF removed", "  hello\r\n", "hello"},
      {"CR LF and lone CR become LF", "a\r\nb\rc", "a\nb\nc"},
      {"NUL removed", std::string("a\0b", 3), "ab"},
      {"inside kept", "first line\n\n\tindented  \u200B x", "first line\n\n\tindented  \u200B x"},
      {"line separators at the ends trimmed", "\u2028note\u2029", "note"},
      {"invalid UTF-8 replaced", "bad \xFF byte", "bad \uFFFD byte"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(NoteText::text(testCase.note), testCase.stored);
  }
}

TEST(NoteTextTest, NoteLimits) {
  // The explicit length keeps the embedded NULs, which a plain char pointer would cut at. Once the
  // NULs go and whitespace is trimmed, nothing is left.
  EXPECT_EQ(textProblem(std::string(" \n\0\r\n\t\0 ", 8)), NoteText::Problem::empty());
  EXPECT_EQ(textProblem("").description(), "the note is empty");

  const std::string atLimit(8000, 'x');
  EXPECT_EQ(NoteText::text(atLimit), atLimit);
  const NoteText::Problem over = textProblem(std::string(8001, 'x'));
  EXPECT_EQ(over, NoteText::Problem::tooLong(8001, 8000));
  EXPECT_EQ(over.description(), "the note has 8001 characters; the limit is 8000");

  // Characters, not bytes: a flag emoji is one character of eight bytes.
  const std::string flag = "\U0001F1E9\U0001F1EA";
  // 8000 flags are 64000 bytes yet still within the limit, and 8001 flags report a count of 8001,
  // one per flag.
  EXPECT_EQ(NoteText::text(repeated(flag, 8000)).size(), 8000u * flag.size());
  EXPECT_EQ(textProblem(repeated(flag, 8001)), NoteText::Problem::tooLong(8001, 8000));
  // Trimmed before counting.
  EXPECT_EQ(NoteText::text("  " + atLimit + "\n"), atLimit);
}

TEST(NoteTextTest, AuthorsAreTrimmedAndMadeSafe) {
  EXPECT_EQ(NoteText::author(" Dana Lee\n"), "Dana Lee");
  EXPECT_EQ(NoteText::author("codex-agent"), "codex-agent");
  // Invisible format characters inside are dropped.
  EXPECT_EQ(NoteText::author("Da\u200Bna\u202E"), "Dana");
  // Exactly 64 characters, counted as characters.
  const std::string accent = "e\u0301";
  // Each unit is an e plus a combining accent, three bytes, yet 64 of them count as 64 characters.
  EXPECT_EQ(NoteText::author(repeated(accent, 64)), repeated(accent, 64));
}

TEST(NoteTextTest, AuthorsWithLinesOrControlsAreRefused) {
  struct Case {
    const char* name;
    std::string author;
  };
  const Case cases[] = {
      {"line feed inside", "Dana\nLee"},
      {"carriage return inside", "Dana\rLee"},
      {"tab inside", "Dana\tLee"},
      {"NUL inside", std::string("Dana\0Lee", 8)},
      {"escape", "Dana\x1B[31mLee"},
      {"delete", "Dana\x7FLee"},
      {"C1 control", "Dana\u0090Lee"},
      {"next line", "Dana\u0085Lee"},
      {"vertical tab", "Dana\vLee"},
      {"form feed", "Dana\fLee"},
      {"line separator", "Dana\u2028Lee"},
      {"paragraph separator", "Dana\u2029Lee"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const NoteText::Problem problem = authorProblem(testCase.author);
    EXPECT_EQ(problem, NoteText::Problem::authorHasControlCharacters());
    EXPECT_EQ(problem.description(), "the author contains control characters or line breaks");
  }
}

TEST(NoteTextTest, EmptyAndLongAuthors) {
  // Whitespace only, format characters only, and format characters around a space all end up
  // empty.
  EXPECT_EQ(authorProblem(" \n\t"), NoteText::Problem::emptyAuthor());
  EXPECT_EQ(authorProblem("\u200B\u2060\uFEFF"), NoteText::Problem::emptyAuthor());
  EXPECT_EQ(authorProblem("\u200B \u200B"), NoteText::Problem::emptyAuthor());
  EXPECT_EQ(authorProblem("").description(), "the author is empty");
  const NoteText::Problem tooLong = authorProblem(std::string(65, 'a'));
  EXPECT_EQ(tooLong, NoteText::Problem::authorTooLong(64));
  EXPECT_EQ(tooLong.description(), "the author is longer than 64 characters");
  // Problems compare by their figures too, not only by their kind.
  EXPECT_NE(NoteText::Problem::tooLong(8001, 8000), NoteText::Problem::tooLong(8002, 8000));
}

TEST(NoteTextTest, StoredNotesAreShownSafely) {
  const std::string stored = "first\u202E line\nsecond line\nthird";
  EXPECT_EQ(NoteText::display(stored), "first line\nsecond line\nthird");
  // Line breaks become a no-break space, U+23CE and another no-break space. A limit of 5 keeps
  // four characters plus an ellipsis.
  EXPECT_EQ(NoteText::preview(stored, 100), "first line\u00A0\u23CE\u00A0second line\u00A0\u23CE\u00A0third");
  EXPECT_EQ(NoteText::preview(stored, 5), "firs\u2026");
  const DisplayText::Lines lines = NoteText::lines(stored, 2, 100);
  EXPECT_EQ(lines.text, DisplayText::lines(stored, 2, 100).text);
  EXPECT_TRUE(lines.truncated);
}

}  // namespace note_text_test
