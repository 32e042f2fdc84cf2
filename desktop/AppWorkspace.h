#pragma once

#include <optional>
#include <string>

// An application as the desktop knows it.
struct WorkspaceApp {
  // Where the desktop keeps it (a desktop file here); the other questions
  // take this path.
  std::string path;
  // Its identifier among the desktop's applications (the desktop-file id
  // without ".desktop").
  std::string identifier;
  // The program it starts, when that could be found.
  std::optional<std::string> executable;

  friend bool operator==(const WorkspaceApp&, const WorkspaceApp&) = default;
};

// What the app asks of the desktop about other applications: which one opens
// a link, opening links and applications, and an application's icon and
// version. Main thread only.
class AppWorkspace {
 public:
  virtual ~AppWorkspace() = default;

  // The application that would open this link; none when no application does.
  virtual std::optional<WorkspaceApp> applicationToOpen(const std::string& url) const = 0;
  // Hands the link to its application; false when that failed.
  virtual bool openURL(const std::string& url) = 0;
  // Starts the application at `appPath` (without any document); false when it
  // could not be started.
  virtual bool openApplication(const std::string& appPath) = 0;
  // The application's icon reference; none when it has none.
  virtual std::optional<std::string> icon(const std::string& appPath) const = 0;
  // The application's version text; "0" when it cannot be told.
  virtual std::string version(const std::string& appPath) const = 0;
};
