#pragma once

#include <string>
#include <vector>

#include "desktop/LoginItemState.h"

// The app's login item on a freedesktop desktop: an autostart entry
// "<app id>.desktop" in $XDG_CONFIG_HOME/autostart that starts the bundle's
// program. Present means enabled; "Hidden=true" in it means the user switched
// it off; absent means disabled; a folder that cannot be written means the
// item cannot be set up. The program starts with the arguments given (the
// databases the running app was started with).
class AutostartEntry {
 public:
  AutostartEntry(std::string path, std::string executable, std::vector<std::string> arguments = {});

  // $XDG_CONFIG_HOME (absolute) or ~/.config, then
  // "autostart/app.quillmere.Quillmere.desktop".
  static std::string defaultPath();

  const std::string& path() const { return path_; }
  const std::string& executable() const { return executable_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Never fails.
  LoginItemState state() const;
  // Writes the entry when none is there; an existing one, switched off or
  // not, is left as it is. Throws std::runtime_error "<path>: <reason>".
  void enable() const;
  // Removes the entry when there is one. Throws like enable.
  void disable() const;

  // The whole entry for this executable and its arguments.
  std::string contents() const;
  // The executable, or one of its arguments, as one argument of an "Exec="
  // line: always in double quotes, with the characters that quoting and the
  // file format reserve escaped.
  static std::string execArgument(const std::string& word);

 private:
  std::string path_;
  std::string executable_;
  std::vector<std::string> arguments_;
};
