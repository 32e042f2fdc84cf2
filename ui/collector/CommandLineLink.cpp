/*
 * Manages a symbolic link named quillmere in ~/.local/bin that points at the app's command-line
 * tool. state() classifies whatever sits at the link path, and install and remove act only on what
 * that classification allows. A link to another quillmere tool or a dangling link is replaced or
 * removed, while any other file blocks install. manualCommand and pathHint produce shell text for
 * doing the same by hand.
 */
#include "ui/collector/CommandLineLink.h"

#include <filesystem>
#include <system_error>

#include "desktop/CollectorFileError.h"
#include "desktop/PathText.h"
#include "ui/text/ShellQuoting.h"

namespace fs = std::filesystem;

namespace {

// The tool of some copy of the app, or of an older installation's "bin" folder.
bool isQuillmereTool(const std::string& destination) {
  return destination.ends_with(".app/Contents/Helpers/quillmere") || destination.ends_with("/Quillmere/bin/quillmere");
}

}  // namespace

CommandLineLink CommandLineLink::make(const std::string& target, const std::string& home) {
  return CommandLineLink{home + "/.local/bin", target, home};
}

std::string CommandLineLink::linkPath() const { return directory + "/quillmere"; }

CommandLineLink::State CommandLineLink::state() const {
  const std::string path = linkPath();
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (!fs::is_symlink(status)) {
    // A failed status check reports type none and is treated like a missing path. A regular file,
    // folder or anything else existing there counts as occupied.
    const bool somethingThere = status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
    return State{somethingThere ? State::Kind::occupied : State::Kind::missing, {}};
  }
  const std::string destination = fs::read_symlink(path, error).string();
  // A link whose destination cannot be read is left alone by reporting it as occupied.
  if (error) {
    return State{State::Kind::occupied, {}};
  }
  if (destination == target) {
    return State{State::Kind::installed, {}};
  }
  if (isQuillmereTool(destination)) {
    return State{State::Kind::replaceable, destination};
  }
  // A link to an existing file elsewhere is the user's; a dangling one is not.
  if (fs::exists(path, error)) {
    return State{State::Kind::occupied, {}};
  }
  return State{State::Kind::replaceable, destination};
}

void CommandLineLink::install() const {
  const State current = state();
  switch (current.kind) {
    case State::Kind::installed:
      return;
    case State::Kind::occupied:
      throw CollectorFileError(PathText::abbreviatingHome(linkPath(), home) +
                               " exists and is not Quillmere's; remove it first.");
    case State::Kind::replaceable:
      // The old link must go first because create_symlink fails when the path already exists.
      // These filesystem calls take no error code, so a failure throws out of install.
      fs::remove(linkPath());
      break;
    case State::Kind::missing:
      // Creates ~/.local/bin and any missing parents; this does nothing when they already exist.
      fs::create_directories(directory);
      break;
  }
  fs::create_symlink(target, linkPath());
}

void CommandLineLink::remove() const {
  const State::Kind kind = state().kind;
  // Occupied and missing paths are left untouched, so a file belonging to the user is never
  // deleted.
  if (kind == State::Kind::installed || kind == State::Kind::replaceable) {
    fs::remove(linkPath());
  }
}

std::string CommandLineLink::manualCommand() const {
  // A path under home is shown as "~/" followed by the quoted remainder, so the shell still
  // expands the tilde. For example, home /Users/a and /Users/a/.local/bin give ~/ plus quoted
  // ".local/bin". Any other path is single-quoted whole.
  const auto shown = [this](const std::string& path) {
    const std::string prefix = home + "/";
    if (path.starts_with(prefix)) {
      return "~/" + ShellQuoting::quoted(path.substr(prefix.size()));
    }
    return ShellQuoting::singleQuoted(path);
  };
  // ln -sf overwrites whatever is at the link path, unlike install, which refuses an occupied
  // path.
  return "mkdir -p " + shown(directory) + " && ln -sf " + ShellQuoting::singleQuoted(target) + " " +
         shown(linkPath());
}

std::string CommandLineLink::pathHint() const {
  const std::string abbreviated = PathText::abbreviatingHome(directory, home);
  // An abbreviated path such as "~/.local/bin" becomes "$HOME/.local/bin", because a tilde inside
  // double quotes is not expanded by the shell.
  const std::string folder = abbreviated.starts_with('~') ? "$HOME" + abbreviated.substr(1) : directory;
  return "export PATH=\"" + folder + ":$PATH\"";
}
