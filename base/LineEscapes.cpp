/*
 * Decides which scalars become escapes, and rewrites text scalar by scalar, copying runs of kept
 * scalars as UTF-8 with each escape in its place.
 */
#include "base/LineEscapes.h"

#include <cstdio>

#include "base/UnicodeText.h"

namespace LineEscapes {

bool escapes(char32_t scalar) {
  // Below DEL only C0 escapes; DEL and C1 fall to the next test.
  if (scalar < 0x7F) {
    return scalar <= 0x1F;
  }
  if (scalar <= 0x9F || scalar == 0x2028 || scalar == 0x2029 || scalar == 0xFFFE || scalar == 0xFFFF) {
    return true;
  }
  return UnicodeText::isFormat(scalar) && scalar != 0x200C && scalar != 0x200D;
}

std::string withEscapes(std::string_view text, const std::function<std::optional<std::string>(char32_t)>& escape) {
  std::string result;
  std::u32string plain;
  for (const char32_t scalar : UnicodeText::scalars(text)) {
    std::optional<std::string> written = escape(scalar);
    if (!written) {
      plain += scalar;
      continue;
    }
    // The kept run goes out first, so order is kept.
    result += UnicodeText::fromScalars(plain);
    plain.clear();
    result += *written;
  }
  return result + UnicodeText::fromScalars(plain);
}

std::string escaped(std::string_view text) {
  return withEscapes(text, [](char32_t scalar) -> std::optional<std::string> {
    switch (scalar) {
      case U'\\':
        return "\\\\";
      case U'\t':
        return "\\t";
      case U'\n':
        return "\\n";
      case U'\r':
        return "\\r";
      default:
        break;
    }
    if (!escapes(scalar)) {
      return std::nullopt;
    }
    char code[12];
    std::snprintf(code, sizeof code, scalar < 0x80 ? "\\x%02x" : scalar <= 0xFFFF ? "\\u%04x" : "\\U%08x",
                  static_cast<unsigned>(scalar));
    return code;
  });
}

}  // namespace LineEscapes
