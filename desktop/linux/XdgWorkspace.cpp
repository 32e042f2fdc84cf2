/*
 * Finds and starts desktop applications from the XDG folders. Folders::fromEnvironment fills the
 * search folders, and the workspace keeps them for every later lookup. applicationToOpen turns a
 * link's scheme into an "x-scheme-handler/" type and checks each mimeapps.list, in precedence
 * order, for a default whose desktop file is installed. Failing that, it scans every desktop file
 * for one that lists the type. openApplication, icon and version each reread the desktop file at
 * the given path, program resolves a bare command against the PATH folders, and nothing is cached
 * between calls.
 */
#include "desktop/linux/XdgWorkspace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "base/UnicodeText.h"
#include "desktop/PathText.h"
#include "platform/linux/DesktopEntryFiles.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view desktopSuffix = ".desktop";

// A relative value such as "config" is treated like an unset one, because only a value starting
// with "/" is taken.
std::string absoluteVariable(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

// The absolute folders of a ":"-separated variable, else the defaults.
std::vector<std::string> folderList(const char* name, std::vector<std::string> fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return fallback;
  }
  std::vector<std::string> folders;
  for (const std::string_view part : DesktopEntries::split(value, ':')) {
    // Relative parts (such as "." in PATH) and the empty parts of "a::b" are dropped.
    if (part.starts_with('/')) {
      folders.emplace_back(part);
    }
  }
  // When every part was dropped, for example "XDG_DATA_DIRS=", the defaults apply as if the
  // variable were unset.
  return folders.empty() ? fallback : folders;
}

// Only A–Z change, so bytes of UTF-8 text pass through untouched; schemes and mimeapps keys are
// compared in this form.
std::string lowerASCII(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return result;
}

// A small file of the folders apps can write to, read as desktop entries
// are (regular files only, without blocking, size-limited); empty when it
// cannot be.
std::string readText(const std::string& path) {
  return platform::desktopfiles::readText(path).value_or(std::string());
}

// The desktop-file ids that a mimeapps.list names as the defaults for the type.
std::vector<std::string> defaultsIn(const std::string& listText, const std::string& mimeType) {
  for (const auto& [key, value] : DesktopEntries::groupEntries(listText, "Default Applications")) {
    // The type passed in is already lower-case (built from a lower-cased scheme), so
    // "X-Scheme-Handler/HTTPS=" in a list still matches. The first matching key in the group wins.
    if (lowerASCII(key) == mimeType) {
      return DesktopEntries::listItems(value);
    }
  }
  // A list without the group or the key gives nothing, and the caller moves on to the next list.
  return {};
}

}  // namespace

XdgWorkspace::Folders XdgWorkspace::Folders::fromEnvironment(const std::string& home) {
  Folders folders;
  folders.configHome = absoluteVariable("XDG_CONFIG_HOME", PathText::appending(home, ".config"));
  folders.configDirs = folderList("XDG_CONFIG_DIRS", {"/etc/xdg"});
  folders.dataHome = absoluteVariable("XDG_DATA_HOME", PathText::appending(home, ".local/share"));
  folders.dataDirs = folderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
  folders.programDirs = folderList("PATH", {"/usr/local/bin", "/usr/bin", "/bin"});
  return folders;
}

XdgWorkspace::XdgWorkspace(Folders folders, std::function<bool(const std::string&)> openURL)
    : folders_(std::move(folders)), openURL_(std::move(openURL)) {}

std::optional<std::string> XdgWorkspace::scheme(const std::string& url) {
  const size_t colon = url.find(':');
  // "mailto" alone and ":x" both give none: there must be at least one character before the first
  // colon.
  if (colon == std::string::npos || colon == 0) {
    return std::nullopt;
  }
  const std::string name = lowerASCII(std::string_view(url).substr(0, colon));
  // Safe to index, since colon > 0. A scheme must start with a letter, so "1http:" is refused,
  // while "C:\x" gives "c".
  if (name[0] < 'a' || name[0] > 'z') {
    return std::nullopt;
  }
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!allowed) {
      return std::nullopt;
    }
  }
  return name;
}

std::vector<XdgWorkspace::DesktopFile> XdgWorkspace::desktopFiles() const {
  // The data home comes first so that the user's own entries hide the system's ones with the same
  // id.
  std::vector<std::string> dataFolders{folders_.dataHome};
  dataFolders.insert(dataFolders.end(), folders_.dataDirs.begin(), folders_.dataDirs.end());
  std::vector<DesktopFile> files;
  std::set<std::string> seen;
  for (const std::string& dataFolder : dataFolders) {
    if (dataFolder.empty()) {
      continue;
    }
    std::vector<DesktopFile> here;
    // Listing one folder at a time lets each folder be sorted on its own, so precedence stays by
    // folder and the id order applies only within a folder.
    for (platform::desktopfiles::File& file : platform::desktopfiles::list({dataFolder}).files) {
      // The ".desktop" suffix is put back so that ids compare equal to the ones mimeapps.list
      // names.
      here.push_back(DesktopFile{file.id + std::string(desktopSuffix), std::move(file.path)});
    }
    std::sort(here.begin(), here.end(), [](const DesktopFile& a, const DesktopFile& b) { return a.id < b.id; });
    for (DesktopFile& file : here) {
      // insert fails for an id an earlier folder already gave, so "app.desktop" under
      // ~/.local/share hides the one under /usr/share.
      if (seen.insert(file.id).second) {
        files.push_back(std::move(file));
      }
    }
  }
  return files;
}

// Paths are listed whether or not the files exist; a missing one reads as empty and names no
// defaults.
std::vector<std::string> XdgWorkspace::mimeAppsLists() const {
  std::vector<std::string> lists;
  const auto add = [&](const std::string& folder, std::string_view name) {
    if (!folder.empty()) {
      lists.push_back(PathText::appending(folder, name));
    }
  };
  add(folders_.configHome, "mimeapps.list");
  for (const std::string& folder : folders_.configDirs) {
    add(folder, "mimeapps.list");
  }
  add(folders_.dataHome, "applications/mimeapps.list");
  for (const std::string& folder : folders_.dataDirs) {
    add(folder, "applications/mimeapps.list");
  }
  return lists;
}

std::optional<std::string> XdgWorkspace::program(const DesktopEntry& entry) const {
  if (entry.command.empty() || entry.command.front().empty()) {
    return std::nullopt;
  }
  const std::string& first = entry.command.front();
  // A word containing "/" is returned as it stands, without checking that it exists; it may be
  // relative, such as "./run".
  if (first.find('/') != std::string::npos) {
    return first;
  }
  for (const std::string& folder : folders_.programDirs) {
    const std::string candidate = PathText::appending(folder, first);
    std::error_code error;
    // Folders named like the program are skipped, and access checks execute permission for the
    // real user. The error code keeps an unreadable folder from throwing.
    if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

WorkspaceApp XdgWorkspace::app(const std::string& id, const std::string& path, const DesktopEntry& entry) const {
  WorkspaceApp result;
  result.path = path;
  // "org.app.desktop" becomes "org.app"; an id without the suffix is kept whole.
  result.identifier = id.ends_with(desktopSuffix) ? id.substr(0, id.size() - desktopSuffix.size()) : id;
  result.executable = program(entry);
  return result;
}

std::optional<WorkspaceApp> XdgWorkspace::applicationToOpen(const std::string& url) const {
  const std::optional<std::string> name = scheme(url);
  if (!name) {
    return std::nullopt;
  }
  const std::string mimeType = "x-scheme-handler/" + *name;
  const std::vector<DesktopFile> files = desktopFiles();
  const auto findFile = [&](const std::string& id) {
    return std::find_if(files.begin(), files.end(), [&](const DesktopFile& file) { return file.id == id; });
  };
  for (const std::string& list : mimeAppsLists()) {
    // Within a list, ids are tried in their listed order. An id that is not installed, or whose
    // entry is not an application, is skipped rather than ending the search.
    for (const std::string& id : defaultsIn(readText(list), mimeType)) {
      const auto file = findFile(id);
      if (file == files.end()) {
        continue;
      }
      if (const std::optional<DesktopEntry> entry = DesktopEntry::read(file->path); entry && entry->isApplication()) {
        return app(file->id, file->path, *entry);
      }
    }
  }
  // The fallback goes through files in desktopFiles order: data folder first, then id.
  for (const DesktopFile& file : files) {
    if (const std::optional<DesktopEntry> entry = DesktopEntry::read(file.path);
        entry && entry->isApplication() && entry->opens(mimeType)) {
      return app(file.id, file.path, *entry);
    }
  }
  return std::nullopt;
}

// Without a handler this returns false and opens nothing.
bool XdgWorkspace::openURL(const std::string& url) { return openURL_ && openURL_(url); }

bool XdgWorkspace::openApplication(const std::string& appPath) {
  const std::optional<DesktopEntry> entry = DesktopEntry::read(appPath);
  if (!entry || !entry->isApplication()) {
    return false;
  }
  const std::optional<std::string> executable = program(*entry);
  if (!executable) {
    return false;
  }
  QStringList arguments;
  // The words after the program are passed as they stand. The result says only whether the process
  // could be started.
  for (size_t i = 1; i < entry->command.size(); ++i) {
    arguments << QString::fromStdString(entry->command[i]);
  }
  return QProcess::startDetached(QString::fromStdString(*executable), arguments);
}

std::optional<std::string> XdgWorkspace::icon(const std::string& appPath) const {
  const std::optional<DesktopEntry> entry = DesktopEntry::read(appPath);
  // An empty Icon= counts as no icon; any other value is returned as given, whether a name or a
  // path.
  if (!entry || entry->icon.empty()) {
    return std::nullopt;
  }
  return entry->icon;
}

std::string XdgWorkspace::version(const std::string& appPath) const {
  const std::optional<DesktopEntry> entry = DesktopEntry::read(appPath);
  const std::optional<std::string> executable = entry ? program(*entry) : std::nullopt;
  if (!executable) {
    return "0";
  }
  std::error_code error;
  // Links are resolved, so /usr/bin/app linking to /opt/app/app is looked up under
  // /opt/app/resources/app/package.json.
  const fs::path resolved = fs::weakly_canonical(*executable, error);
  if (error) {
    return "0";
  }
  const std::string text = readText((resolved.parent_path() / "resources/app/package.json").string());
  // Parsing without exceptions gives a discarded value for empty or broken text, which is not an
  // object and so yields "0".
  const nlohmann::json package = nlohmann::json::parse(text, nullptr, false);
  if (package.is_object()) {
    // Only a string counts: "version": 2 also gives "0".
    if (const auto found = package.find("version"); found != package.end() && found->is_string()) {
      return found->get<std::string>();
    }
  }
  return "0";
}
