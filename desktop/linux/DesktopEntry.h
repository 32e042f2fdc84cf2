#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the app reads of a desktop file (the "[Desktop Entry]" group of an
// application's ".desktop" file): the program it starts, its icon, the types
// it opens, and whether it is hidden.
struct DesktopEntry {
  std::string type;
  // The words of Exec= with the quoting undone and the field codes ("%u",
  // "%F", …) left out; "%%" is a "%".
  std::vector<std::string> command;
  std::string icon;
  std::vector<std::string> mimeTypes;
  // Hidden=true: the entry counts as deleted.
  bool hidden = false;

  // Parses the text of a desktop file. Keys of other groups, translated keys
  // and malformed lines are ignored.
  static DesktopEntry parse(std::string_view text);
  // Reads and parses a desktop file; none when it cannot be read.
  static std::optional<DesktopEntry> read(const std::string& path);

  // An entry that starts a program: Type=Application and not hidden.
  bool isApplication() const;
  bool opens(std::string_view mimeType) const;

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

namespace DesktopEntries {

// A string value with its escapes (\s, \n, \t, \r, \\) undone.
std::string unescaped(std::string_view value);
// The words of an Exec= value (already unescaped): split at blanks outside
// double quotes; inside them "\" escapes `"`, "`", "$" and "\". Field codes
// are removed, "%%" becomes "%"; a word that was only a field code is dropped.
std::vector<std::string> commandWords(std::string_view exec);
// The keys and values (escapes undone, blanks around both trimmed) of one
// group of a desktop-style key file, in file order. Comments and lines that
// are not "key=value" are skipped.
std::vector<std::pair<std::string, std::string>> groupEntries(std::string_view text, std::string_view group);
// The pieces between the separator bytes, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);
// The lines of a text, split at each line feed byte, a carriage return
// before it dropped.
std::vector<std::string_view> lines(std::string_view text);
// The items of a ";"-separated list, empty items dropped.
std::vector<std::string> listItems(std::string_view value);

}  // namespace DesktopEntries
