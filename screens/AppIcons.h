#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "design/Rows.h"

// Remembers the icon found for each bundle identifier, and also that none was
// found, for as long as it lives: each identifier is looked up once. An app
// installed later keeps its fallback symbol until the program restarts.
// Main thread only.
class AppIconCache {
 public:
  using Lookup = std::function<std::optional<QImage>(const std::string& bundleID)>;

  explicit AppIconCache(Lookup lookup) : lookup_(std::move(lookup)) {}
  AppIconCache(const AppIconCache&) = delete;
  AppIconCache& operator=(const AppIconCache&) = delete;

  // None for no identifier or an empty one, without touching the cache.
  std::optional<QImage> icon(const std::optional<std::string>& bundleID);

  bool contains(const std::string& bundleID) const { return entries_.count(bundleID) != 0; }
  size_t size() const { return entries_.size(); }

 private:
  Lookup lookup_;
  std::unordered_map<std::string, std::optional<QImage>> entries_;
};

// How an app's icon is found on this desktop: its desktop entry
// "<bundleID>.desktop" and the icon that entry names.
namespace AppIcons {

// The XDG data folders, most important first.
struct DataFolders {
  // $XDG_DATA_HOME, else ~/.local/share.
  std::string home;
  // $XDG_DATA_DIRS, else /usr/local/share and /usr/share; then Flatpak's
  // and Snap's export folders (platform::appDataFolders).
  std::vector<std::string> system;

  static DataFolders fromEnvironment();
  std::vector<std::string> all() const;

  friend bool operator==(const DataFolders&, const DataFolders&) = default;
};

// Whether an identifier can name a desktop entry file: one file name, so no
// identifier can reach a file outside the applications folders.
bool isUsableID(const std::string& bundleID);

// The "Icon" value of a desktop entry's [Desktop Entry] group; none without one.
std::optional<std::string> iconName(const std::string& desktopEntry);

// The icon of the first "<bundleID>.desktop" in the folders' "applications"
// folders: its Icon= is a file path, else an icon name looked up in the
// folders' hicolor theme and pixmaps, then in the desktop's icon theme.
std::optional<QImage> desktopEntryIcon(const std::string& bundleID, const DataFolders& folders);

}  // namespace AppIcons

// The icon of an installed app, from the process-wide cache over the XDG
// folders of the environment; none for no identifier or no installed app.
// Callers draw it at their own size and fall back to their symbol. Main
// thread only.
std::optional<QImage> appIcon(const std::optional<std::string>& bundleID);

// A row's icon: the installed app's icon for the identifier, else the row's
// own symbol.
GroupIcon appOrSymbolIcon(const std::optional<std::string>& bundleID, const std::string& symbol);
