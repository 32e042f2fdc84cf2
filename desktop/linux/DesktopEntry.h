#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/KeyFile.h"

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
  // Reads and parses a desktop file with the limits every reader of them
  // keeps (platform::desktopfiles); none when it cannot be read, is no
  // regular file or is too large.
  static std::optional<DesktopEntry> read(const std::string& path);

  // An entry that starts a program: Type=Application and not hidden.
  bool isApplication() const;
  bool opens(std::string_view mimeType) const;

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The key-file rules desktop files share with the other readers of them.
namespace DesktopEntries {
using platform::keyfile::commandWords;
using platform::keyfile::groupEntries;
using platform::keyfile::lines;
using platform::keyfile::listItems;
using platform::keyfile::split;
using platform::keyfile::unescaped;
}  // namespace DesktopEntries
