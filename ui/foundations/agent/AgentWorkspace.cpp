#include "ui/foundations/agent/AgentWorkspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/UnicodeText.h"
#include "core/storage/DatabasePathCheck.h"
#include "desktop/AtomicFile.h"
#include "platform/FileMetadata.h"
#include "base/SystemWords.h"

namespace fs = std::filesystem;

namespace AgentWorkspace {

namespace {

// The marker without its version: what every version's files begin with.
constexpr std::string_view markerStem = "<!-- quillmere-agent-workspace";

[[noreturn]] void throwFileError(const std::string& what, const fs::path& path, int code) {
  throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

// Creates each missing folder of the path with mode 0700, whatever the umask.
void createFolders(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path current = folder; !current.empty(); current = current.parent_path()) {
    std::error_code error;
    if (fs::is_directory(current, error)) {
      break;
    }
    missing.push_back(current);
    if (current == current.parent_path()) {
      break;
    }
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      const int code = errno;
      std::error_code error;
      if (code == EEXIST && fs::is_directory(*it, error)) {
        continue;
      }
      // Something else in the folder's place.
      throwFileError("cannot create the folder", *it, code == EEXIST ? ENOTDIR : code);
    }
    if (::chmod(it->c_str(), 0700) != 0) {
      throwFileError("cannot set the folder's permissions", *it, errno);
    }
  }
}

// The instruction files are the user's alone, like the rest of Quillmere's files.
constexpr mode_t fileMode = 0600;

enum class FileCase {
  write,   // missing, or ours with other instructions
  current, // ours with the instructions wanted
  other,   // the user's
};

// What the file at `path` is to the app that wants `wanted` there.
FileCase fileCase(const fs::path& path, const std::string& wanted) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) {
    return FileCase::write;
  }
  // Links, folders and other things in place of the file are the user's,
  // and so is a file we cannot read or that is not text.
  if (status.type() != fs::file_type::regular) {
    return FileCase::other;
  }
  const std::optional<std::string> text = platform::readRegularFile(path.string());
  if (!text || UnicodeText::replacingInvalidUtf8(*text) != *text || !text->starts_with(markerStem)) {
    return FileCase::other;
  }
  return *text == wanted ? FileCase::current : FileCase::write;
}

// Takes the group's and others' access away from a file of ours that an
// earlier version wrote with the umask's mode; never through a link.
void keepPrivate(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    throwFileError("cannot open the file", path, errno);
  }
  struct stat info {};
  int code = 0;
  if (::fstat(fd, &info) != 0) {
    code = errno;
  } else if (S_ISREG(info.st_mode) && (info.st_mode & 07777) != fileMode && ::fchmod(fd, fileMode) != 0) {
    code = errno;
  }
  ::close(fd);
  if (code != 0) {
    throwFileError("cannot set the file's permissions", path, code);
  }
}

// Refuses a file, folder or link of another user at the path (the owner
// rule of every file Quillmere writes); nothing there passes here, and so
// does a link of this user.
void requireOwn(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return;
  }
  if (const auto refused = DatabasePathCheck::notOwnFile(path.string(), info)) {
    throwFileError(refused->as<StoreError::FileSystem>()->message, path, EPERM);
  }
}

}  // namespace

const std::string marker = "<!-- quillmere-agent-workspace v" + std::to_string(version) + " -->";

std::string instructionsFor(const AgentDatabases& databases) {
  std::string text =
      marker +
      "\n# Quillmere\n\n"
      "Quillmere opened this folder for you. It records what uses this " SYSTEM_WORD_COMPUTER
      "'s CPU, energy, memory and disk, and its "
      "rules turn that into findings.\n\n"
      "- Start with `" + databases.command("agent-guide") +
      "`: it explains what is measured and how to read findings.\n"
      "- `" + databases.command("findings --json") + "` lists them; `" + databases.command("finding <id> --json") +
      "` has one in full.\n"
      "- The causes are usually outside this folder: in the person's projects, scripts, apps and settings. Read them "
      "by absolute path. Ask before changing anything.\n"
      "- When you are done, leave a note on each finding you worked on: `" +
      databases.command("note <id> \"<what you found and changed>\" --author <your name>") + "`.\n\n";
  for (const std::string& line : databases.everyCommandLines()) {
    text += line + "\n\n";
  }
  return text + "This folder holds nothing else; Quillmere rewrites this file when it changes.\n";
}

const std::string instructions = instructionsFor({});

std::string folder(const std::string& databasePath) {
  std::error_code error;
  fs::path database = fs::absolute(fs::path(databasePath), error);
  if (error) {
    database = databasePath;
  }
  return (database.parent_path() / folderName).string();
}

void prepare(const std::string& folderPath, const AgentDatabases& databases) {
  const fs::path folder = folderPath;
  // Another user's folder (or link in its place), or another user's
  // instructions in it, are the other user's to change: nothing is written
  // there, neither file.
  requireOwn(folder);
  // The folder is where the agent reads its instructions: a link there could
  // lead anywhere, a folder anyone may write among them.
  if (std::error_code error; fs::is_symlink(fs::symlink_status(folder, error))) {
    throwFileError("the agent folder is a symbolic link; nothing is written through it", folder, ELOOP);
  }
  createFolders(folder);
  for (const std::string_view name : fileNames) {
    requireOwn(folder / name);
  }
  const std::string wanted = instructionsFor(databases);
  for (const std::string_view name : fileNames) {
    const fs::path file = folder / name;
    switch (fileCase(file, wanted)) {
      case FileCase::write:
        AtomicFile::write(file.string(), wanted, fileMode);
        break;
      case FileCase::current:
        keepPrivate(file);
        break;
      case FileCase::other:
        break;
    }
  }
}

std::string failureReason(const std::exception& error) {
  const auto* fileError = dynamic_cast<const fs::filesystem_error*>(&error);
  if (fileError == nullptr) {
    return error.what();
  }
  if (fileError->code() == std::errc::too_many_symbolic_link_levels) {
    return "a link";
  }
  if (fileError->code() == std::errc::operation_not_permitted) {
    return "another user's";
  }
  return fileError->code().message();
}

}  // namespace AgentWorkspace
