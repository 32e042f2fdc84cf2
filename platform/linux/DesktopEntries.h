#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/DesktopEntryFiles.h"

// The desktop entries ("<id>.desktop" files) of the applications folders
// of the XDG data folders: the trusted places where installed apps are
// described. An id is the file's path below "applications" with "/" made
// "-" and without ".desktop"; the first data folder that has one wins.
// They are found and read with the limits of desktopfiles.
namespace platform {

struct DesktopEntry {
  std::string id;
  // Name, localised for the first language that has one.
  std::string name;
  // The programs its Exec and TryExec start (the first word after an
  // "env" and its settings), and its StartupWMClass.
  std::vector<std::string> programs;
  std::string windowClass;
  // NoDisplay or Hidden.
  bool hidden = false;

  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The [Desktop Entry] group of an entry file's text; none without one or
// without a Name. The name is cut to what a display name can show. `languages` are tried in order for "Name[<language>]"
// ("de_DE@euro", "de_DE", "de@euro", "de" are made from each locale name).
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& languages);

// The languages a person reads, most wanted first, from the locale
// variables (LANGUAGE's list, else LC_ALL, LC_MESSAGES, LANG), "C" and
// "POSIX" left out.
std::vector<std::string> languagesFromEnvironment();

// Every entry of the applications folders, read once and read again only
// when one of those folders (or a folder below them) changed, told by the
// folders' modification times, looked at no more than once per
// `checkIntervalNs` (an entry file rewritten in place, which changes no
// folder, is seen after the next change of its folder). Safe from several
// threads.
class DesktopEntries {
 public:
  DesktopEntries(std::vector<std::string> dataFolders, std::vector<std::string> languages,
                 uint64_t checkIntervalNs = 1'000'000'000);

  // The entry with this id.
  std::optional<DesktopEntry> find(const std::string& id);
  // The entry whose Exec or TryExec program, or window class, is the
  // executable at this path; none when none or several entries claim it,
  // and for shells and launchers that run other programs.
  std::optional<DesktopEntry> forExecutable(const std::string& path);

  // How many times the folders were read (for tests and benchmarks).
  uint64_t readCount();

 private:
  void refresh();
  void readAll(const std::vector<desktopfiles::File>& files);

  std::vector<std::string> dataFolders_;
  std::vector<std::string> languages_;
  uint64_t checkIntervalNs_ = 0;
  std::mutex mutex_;
  std::vector<desktopfiles::Folder> states_;
  bool read_ = false;
  uint64_t checkedAtNs_ = 0;
  uint64_t readCount_ = 0;
  std::unordered_map<std::string, DesktopEntry> entries_;
  // Program or window class → ids claiming it.
  std::unordered_map<std::string, std::vector<std::string>> byProgram_;
};

}  // namespace platform
