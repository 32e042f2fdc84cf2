#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/AppWorkspace.h"
#include "desktop/linux/DesktopEntry.h"

// The desktop's applications as the XDG folders describe them: desktop files
// under "applications/" in the data folders, and the default handlers that
// "mimeapps.list" names. An application is its desktop file's path.
class XdgWorkspace final : public AppWorkspace {
 public:
  // The folders to search, in order of precedence.
  struct Folders {
    std::string configHome;
    std::vector<std::string> configDirs;
    std::string dataHome;
    std::vector<std::string> dataDirs;
    // Where bare program names are looked up (the PATH's folders).
    std::vector<std::string> programDirs;

    // From $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME,
    // $XDG_DATA_DIRS and $PATH, with the standard defaults under `home`
    // where a variable is unset or not absolute.
    static Folders fromEnvironment(const std::string& home);
    friend bool operator==(const Folders&, const Folders&) = default;
  };

  // `openURL` hands a link to the desktop (the app passes Qt's desktop
  // services); null: links are never opened.
  XdgWorkspace(Folders folders, std::function<bool(const std::string&)> openURL);

  // The application for the link's scheme: the first installed application
  // that a "mimeapps.list" names as the default for "x-scheme-handler/<scheme>"
  // (config folders first, then "applications/" in the data folders), else
  // the first desktop file (by data folder, then id) that lists that type.
  std::optional<WorkspaceApp> applicationToOpen(const std::string& url) const override;
  bool openURL(const std::string& url) override;
  // Starts the desktop file's program, detached, without field codes.
  bool openApplication(const std::string& appPath) override;
  // The desktop file's Icon= value.
  std::optional<std::string> icon(const std::string& appPath) const override;
  // "version" of "resources/app/package.json" beside the desktop file's
  // program (links resolved), the way Electron apps ship it; "0" without.
  std::string version(const std::string& appPath) const override;

  // The scheme of a link, lower-cased; none when the text has no valid one.
  static std::optional<std::string> scheme(const std::string& url);
  // The program of a desktop entry: its first word when that holds a "/",
  // else the first folder of the search path with an executable of that
  // name; none when there is none.
  std::optional<std::string> program(const DesktopEntry& entry) const;

 private:
  struct DesktopFile {
    // "<name>.desktop", subfolders of "applications/" joined with "-".
    std::string id;
    std::string path;
  };
  // Every desktop file by data folder, then id; an id found in an earlier
  // data folder hides the later ones.
  std::vector<DesktopFile> desktopFiles() const;
  std::vector<std::string> mimeAppsLists() const;
  WorkspaceApp app(const std::string& id, const std::string& path, const DesktopEntry& entry) const;

  Folders folders_;
  std::function<bool(const std::string&)> openURL_;
};
