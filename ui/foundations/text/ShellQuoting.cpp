/*
 * Produces shell texts of words and paths. quoted leaves plain words bare and otherwise calls
 * singleQuoted. pathFromHome keeps a home prefix outside any quotes as "~/". forDoubleQuotes turns
 * a home prefix into "$HOME" and escapes what double quotes still expand.
 */
#include "ui/foundations/text/ShellQuoting.h"

#include "base/UnicodeText.h"
#include "desktop/PathText.h"

namespace ShellQuoting {

std::string quoted(const std::string& text) {
  for (const char32_t scalar : UnicodeText::scalars(text)) {
    if (!UnicodeText::isAlphanumeric(scalar) && scalar != U'/' && scalar != U'.' && scalar != U'_' &&
        scalar != U'-') {
      return singleQuoted(text);
    }
  }
  return text;
}

std::string singleQuoted(const std::string& text) {
  std::string result = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result + "'";
}

std::string pathFromHome(const std::string& path, const std::string& home) {
  const std::string prefix = home + "/";
  // The empty-home check keeps a prefix of "/" from matching every absolute path. The home folder
  // itself has no trailing slash, so it does not match and is single-quoted.
  if (!home.empty() && path.starts_with(prefix)) {
    return "~/" + quoted(path.substr(prefix.size()));
  }
  return singleQuoted(path);
}

std::string forDoubleQuotes(const std::string& path, const std::string& home) {
  const std::string abbreviated = PathText::abbreviatingHome(path, home);
  const bool fromHome = abbreviated != path;
  std::string result = fromHome ? "$HOME" : "";
  const std::string rest = fromHome ? abbreviated.substr(1) : path;
  for (const char c : rest) {
    if (c == '\\' || c == '"' || c == '$' || c == '`') {
      result += '\\';
    }
    result += c;
  }
  return result;
}

}  // namespace ShellQuoting
