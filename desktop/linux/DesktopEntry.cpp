/*
 * Turns the "[Desktop Entry]" group of a desktop file into a DesktopEntry. parse keeps five known
 * keys, and read adds the file limits of platform::desktopfiles in front of it. isApplication and
 * opens then answer questions from the parsed fields alone.
 */
#include "desktop/linux/DesktopEntry.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/DesktopEntryFiles.h"

DesktopEntry DesktopEntry::parse(std::string_view text) {
  DesktopEntry entry;
  // Each matching key assigns rather than appends, so a key that groupEntries yields twice keeps
  // its later value.
  for (const auto& [key, value] : DesktopEntries::groupEntries(text, "Desktop Entry")) {
    if (key == "Type") {
      entry.type = value;
    } else if (key == "Exec") {
      entry.command = DesktopEntries::commandWords(value);
    } else if (key == "Icon") {
      entry.icon = value;
    } else if (key == "MimeType") {
      entry.mimeTypes = DesktopEntries::listItems(value);
    } else if (key == "Hidden") {
      // Only the exact text "true" hides the entry; "True" or "1" leave it visible.
      entry.hidden = value == "true";
    }
  }
  return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const std::string& path) {
  const std::optional<std::string> text = platform::desktopfiles::readText(path);
  if (!text) {
    return std::nullopt;
  }
  return parse(*text);
}

bool DesktopEntry::isApplication() const { return type == "Application" && !hidden; }

bool DesktopEntry::opens(std::string_view mimeType) const {
  // Types compare without regard to ASCII case.
  const auto equal = [](std::string_view a, std::string_view b) {
    // Comparing sizes first means std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  return std::any_of(mimeTypes.begin(), mimeTypes.end(), [&](const std::string& type) { return equal(type, mimeType); });
}
