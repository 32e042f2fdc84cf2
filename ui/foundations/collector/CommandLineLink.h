#pragma once

#include <string>

// The symbolic link "~/.local/bin/quillmere" to the command-line tool inside
// the app bundle. The app only replaces or removes links it can tell are its
// own: links to a copy of the app's tool, or dangling ones.
struct CommandLineLink {
  struct State {
    enum class Kind {
      replaceable,  // a link the app may replace; `destination` holds where it points
      installed,    // points exactly at the target
      missing,      // nothing is at the link path
      occupied,     // something the app did not make
    };
    Kind kind = Kind::missing;
    std::string destination;

    friend bool operator==(const State&, const State&) = default;
  };

  std::string directory;
  std::string target;
  std::string home;

  // The link folder is home + "/.local/bin".
  static CommandLineLink make(const std::string& target, const std::string& home);

  std::string linkPath() const;
  // Never fails.
  State state() const;
  // Makes the link, replacing a replaceable one. Throws CollectorFileError
  // over something that is not the app's, std::filesystem::filesystem_error
  // when the file system refuses.
  void install() const;
  // Removes an installed or replaceable link; leaves anything else alone. The
  // folder stays.
  void remove() const;

  // A shell command that makes the link by hand; it fails, changing nothing,
  // while anything is at the link path.
  std::string manualCommand() const;
  // The shell line that puts the link folder on the PATH.
  std::string pathHint() const;
  // The tool that runs: the link while it is installed, else the target.
  std::string runnablePath() const;

  friend bool operator==(const CommandLineLink&, const CommandLineLink&) = default;
};
