#include "desktop/linux/AutostartEntry.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/findings/AppLink.h"
#include "desktop/AtomicFile.h"
#include "desktop/PathText.h"
#include "platform/HomeFolder.h"

#include <filesystem>

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw std::runtime_error(path + ": " + std::strerror(error));
}

bool present(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// "key=value" of the "[Desktop Entry]" group, spaces around "=" allowed.
bool hidden(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  bool inEntry = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.starts_with('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) {
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (key == "Hidden") {
      return value == "true";
    }
  }
  return false;
}

// The nearest folder at or above `path` that exists.
std::string nearestExisting(std::string path) {
  while (!path.empty() && path != "/" && !present(path)) {
    path = PathText::folder(path);
  }
  return path.empty() ? "/" : path;
}

}  // namespace

AutostartEntry::AutostartEntry(std::string path, std::string executable)
    : path_(std::move(path)), executable_(std::move(executable)) {}

std::string AutostartEntry::defaultPath() {
  return platform::configFolder() + "/autostart/" + std::string(AppLink::bundleIdentifier) + ".desktop";
}

LoginItemState AutostartEntry::state() const {
  if (present(path_)) {
    return hidden(path_) ? LoginItemState::needsApproval : LoginItemState::enabled;
  }
  const std::string folder = nearestExisting(PathText::folder(path_));
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? LoginItemState::disabled : LoginItemState::unavailable;
}

void AutostartEntry::enable() const {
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
    throw std::runtime_error(path_ + ": " + failure.code().message());
  }
}

void AutostartEntry::disable() const {
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    fail(path_, errno);
  }
}

std::string AutostartEntry::contents() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillmere\n"
         "Exec=" +
         execArgument(executable_) + "\n";
}

std::string AutostartEntry::execArgument(const std::string& executable) {
  // Inside double quotes, '"', '`', '$' and '\' take a backslash; then the
  // value's own escapes double every backslash, and '%' stands for itself
  // only when doubled.
  std::string quoted = "\"";
  for (const char character : executable) {
    if (character == '"' || character == '`' || character == '$' || character == '\\') {
      quoted += '\\';
    }
    quoted += character;
  }
  quoted += '"';
  std::string value;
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
