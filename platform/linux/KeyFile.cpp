/*
 * Parses desktop-style key files. groupEntries walks the text line by line and tracks whether it
 * is inside the requested [group]. For each key=value line in that group it trims both sides and
 * undoes string escapes with unescaped. Values can then be cut into ';' lists by listItems, or
 * into command words by commandWords, which strips field codes through withoutFieldCodes.
 * unescaped keeps escapes it does not know, so these later steps still see them.
 */
#include "platform/linux/KeyFile.h"

#include <algorithm>
#include <optional>

#include "base/UnicodeText.h"

namespace platform::keyfile {

std::string unescaped(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash as the last byte has nothing to escape and is kept as is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      result += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        result += ' ';
        break;
      case 'n':
        result += '\n';
        break;
      case 't':
        result += '\t';
        break;
      case 'r':
        result += '\r';
        break;
      case '\\':
        result += '\\';
        break;
      default:
        // Escapes of other kinds belong to the value's own syntax (Exec
        // quoting, "\;" in lists): kept for it.
        result += '\\';
        result += value[i];
        break;
    }
  }
  return result;
}

namespace {

// A word with its field codes removed; none when the word was only codes.
std::optional<std::string> withoutFieldCodes(const std::string& word) {
  std::string result;
  bool hadCode = false;
  for (size_t i = 0; i < word.size(); ++i) {
    // A '%' as the last byte is kept literally. "%%" yields one '%', and any other "%x" is
    // dropped; e.g. "file%%%u" gives "file%".
    if (word[i] == '%' && i + 1 < word.size()) {
      if (word[i + 1] == '%') {
        result += '%';
      } else {
        hadCode = true;
      }
      ++i;
      continue;
    }
    result += word[i];
  }
  // A word is dropped only if it had a code and is empty afterwards. A bare pair of quotes has no
  // code, so it is kept as an empty word.
  if (hadCode && result.empty()) {
    return std::nullopt;
  }
  return result;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::vector<std::string> commandWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  const auto finish = [&] {
    if (inWord) {
      if (std::optional<std::string> kept = withoutFieldCodes(word)) {
        words.push_back(std::move(*kept));
      }
    }
    word.clear();
    inWord = false;
  };
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        // Inside quotes, a backslash takes the next byte whatever it is.
        word += exec[++i];
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (isBlank(c)) {
      finish();
    } else {
      word += c;
      inWord = true;
    }
  }
  finish();
  return words;
}

std::vector<std::pair<std::string, std::string>> groupEntries(std::string_view text, std::string_view group) {
  std::vector<std::pair<std::string, std::string>> entries;
  bool inGroup = false;
  for (const std::string_view rawLine : lines(text)) {
    const std::string_view line = UnicodeText::trimmingBlanks(rawLine);
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    if (line.starts_with('[')) {
      // Every header line resets membership: only an exact "[group]" turns it on, and any other
      // header, malformed ones included, turns it off.
      inGroup = line.size() == group.size() + 2 && line.ends_with(']') && line.substr(1, group.size()) == group;
      continue;
    }
    const size_t equals = line.find('=');
    if (inGroup && equals != std::string_view::npos) {
      entries.emplace_back(UnicodeText::trimmingBlanks(line.substr(0, equals)),
                           unescaped(UnicodeText::trimmingBlanks(line.substr(equals + 1))));
    }
  }
  return entries;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  // The <= lets a trailing separator, or empty text, yield a final empty piece: "a,b," gives "a",
  // "b", "", and "" gives one empty piece.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result = split(text, '\n');
  for (std::string_view& line : result) {
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
  }
  return result;
}

std::vector<std::string> listItems(std::string_view value) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < value.size(); ++i) {
    // "\;" stands for a literal ';' inside an item; other backslashes are kept verbatim.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (value[i] == ';') {
      // Empty items, as from ";;" or a trailing ';', are not added.
      if (!item.empty()) {
        items.push_back(std::move(item));
      }
      item.clear();
    } else {
      item += value[i];
    }
  }
  if (!item.empty()) {
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace platform::keyfile
