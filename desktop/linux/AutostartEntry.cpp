/*
 * Keeps the app's autostart desktop entry. state tells whether the file exists, is hidden, or
 * could be created. enable creates the missing folders and writes the entry through AtomicFile,
 * and disable removes the entry. contents builds the Exec line from words quoted in two layers:
 * shell-like quoting first, then the key file's escapes.
 */
#include "desktop/linux/AutostartEntry.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/findings/AppLink.h"
#include "desktop/AtomicFile.h"
#include "desktop/PathText.h"
#include "platform/HomeFolder.h"
#include "platform/linux/DesktopEntryFiles.h"
#include "platform/linux/KeyFile.h"

#include <filesystem>

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

bool present(const std::string& path) {
  struct stat status {};
  // lstat does not follow symbolic links, so even a dangling link at the path counts as present.
  return ::lstat(path.c_str(), &status) == 0;
}

// Hidden=true in the "[Desktop Entry]" group, the entry read as every
// desktop entry is (platform::desktopfiles): a FIFO or device in its place
// never blocks, and an entry too large to read counts as not hidden.
bool hidden(const std::string& path) {
  const std::optional<std::string> text = platform::desktopfiles::readText(path);
  if (!text) {
    return false;
  }
  bool found = false;
  for (const auto& [key, value] : platform::keyfile::groupEntries(*text, "Desktop Entry")) {
    if (key == "Hidden") {
      // Only the first "Hidden" key decides, and any value other than exactly "true" means not
      // hidden.
      found = value == "true";
      break;
    }
  }
  return found;
}

// The nearest folder at or above `path` that exists.
std::string nearestExisting(std::string path) {
  // For example, with no ".config" yet, "/h/u/.config/autostart" climbs to "/h/u".
  while (!path.empty() && path != "/" && !present(path)) {
    path = PathText::folder(path);
  }
  return path.empty() ? "/" : path;
}

}  // namespace

AutostartEntry::AutostartEntry(std::string path, std::string executable, std::vector<std::string> arguments)
    : path_(std::move(path)), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

std::string AutostartEntry::defaultPath() {
  return platform::configFolder() + "/autostart/" + std::string(AppLink::bundleIdentifier) + ".desktop";
}

LoginItemState AutostartEntry::state() const {
  if (present(path_)) {
    return hidden(path_) ? LoginItemState::needsApproval : LoginItemState::enabled;
  }
  const std::string folder = nearestExisting(PathText::folder(path_));
  // enable would create the missing folders inside this one, so it needs write and search rights
  // here.
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? LoginItemState::disabled : LoginItemState::unavailable;
}

void AutostartEntry::enable() const {
  // An existing entry, hidden or not, is kept, so enable never undoes the user's switching it off.
  if (present(path_)) {
    return;
  }
  std::error_code error;
  const std::string folder = PathText::folder(path_);
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::runtime_error(folder + ": " + error.message());
  }
  try {
    AtomicFile::write(path_, contents());
  } catch (const std::filesystem::filesystem_error& failure) {
    // Turns the filesystem error into the "<path>: <reason>" form that disable's failures also
    // use.
    throw std::runtime_error(path_ + ": " + failure.code().message());
  }
}

void AutostartEntry::disable() const {
  // An entry already gone is not an error, so disabling twice succeeds.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    fail(path_, errno);
  }
}

std::string AutostartEntry::contents() const {
  std::string command = execArgument(executable_);
  for (const std::string& argument : arguments_) {
    command += ' ';
    command += execArgument(argument);
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillmere\n"
         "Exec=" +
         command + "\n";
}

std::string AutostartEntry::execArgument(const std::string& word) {
  // Inside double quotes, '"', '`', '$' and '\' take a backslash; then the
  // value's own escapes double every backslash, and '%' stands for itself
  // only when doubled.
  std::string quoted = "\"";
  for (const char character : word) {
    if (character == '"' || character == '`' || character == '$' || character == '\\') {
      quoted += '\\';
    }
    quoted += character;
  }
  quoted += '"';
  std::string value;
  // For example, a$b% is first quoted as "a\$b%" and then written as "a\\$b%%"; reading the file
  // back gives one backslash and one "%".
  for (const char character : quoted) {
    switch (character) {
      case '\\':
        value += "\\\\";
        break;
      case '%':
        value += "%%";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += character;
    }
  }
  return value;
}
