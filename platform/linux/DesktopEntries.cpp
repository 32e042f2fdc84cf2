/*
 * Indexes the desktop entry files under the data folders so that a running program can be matched
 * to an app's entry. refresh lists the folders at most once per check interval. Only when their
 * listing state changed does readAll parse every file with parseDesktopEntry and rebuild entries_
 * (by id) and byProgram_ (from each entry's program file names and window class). find and
 * forExecutable take mutex_ and call refresh before looking anything up. The free helpers work out
 * which program an Exec value or a command line names, stepping past launchers such as shells and
 * interpreters, and which locale forms choose a localised Name.
 */
#include "platform/linux/DesktopEntries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

#include "base/UnicodeText.h"
#include "platform/AppIdentities.h"
#include "platform/HomeFolder.h"
#include "platform/linux/KeyFile.h"

namespace platform {

namespace {

// Programs that run other programs: an entry that starts one says nothing
// about which app a running one is.
constexpr std::array<std::string_view, 20> launcherPrograms{
    "sh",    "bash",  "dash", "zsh",  "fish",   "env",       "python", "python3",   "perl",     "ruby",
    "node",  "java",  "gjs",  "flatpak", "snap", "sudo",     "pkexec", "xdg-open",  "gio",      "systemd-run"};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view fileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a file name is one of the launcherPrograms, also with a version
// ("python3.11", "perl5.36").
bool isLauncher(std::string_view file) {
  // A trailing run of digits and dots is trimmed: "python3.11" becomes "python", which is listed.
  // "3.11" alone trims to nothing and is no launcher.
  const auto listed = [](std::string_view name) {
    return std::find(launcherPrograms.begin(), launcherPrograms.end(), name) != launcherPrograms.end();
  };
  if (listed(file)) return true;
  const size_t end = file.find_last_not_of("0123456789.");
  return end != std::string_view::npos && end + 1 < file.size() && listed(file.substr(0, end + 1));
}

// The index of the word after "env"'s options and settings, from `index`
// (where "env" stands).
size_t afterEnv(const std::vector<std::string>& words, size_t index) {
  ++index;
  // Stops at the first word that has no '=' and does not start with '-'. For "env -u HOME A=1
  // app", it skips "-u HOME" and "A=1" and returns the index of "app".
  while (index < words.size() && (words[index].find('=') != std::string::npos || startsWith(words[index], "-"))) {
    // Options that take the next word.
    const bool takesValue = words[index] == "-u" || words[index] == "-C" || words[index] == "-S";
    index += takesValue ? 2 : 1;
  }
  return index;
}

// The program an Exec or TryExec value starts: its first word, or after
// "env" the first that is neither an option nor a setting.
std::optional<std::string> programOf(std::string_view value) {
  const auto words = keyfile::commandWords(value);
  size_t index = 0;
  // Only a leading env is looked through here; any other launcher stays the program, and readAll
  // leaves it out of the index.
  if (index < words.size() && fileName(words[index]) == "env") {
    index = afterEnv(words, 0);
  }
  if (index >= words.size() || words[index].empty()) {
    return std::nullopt;
  }
  return words[index];
}

std::string lowerCased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A window class's key among the programs' file names: a line feed, which
// no file name holds, then the class lower-cased.
std::string windowClassKey(std::string_view windowClass) {
  std::string key = "\n";
  key += lowerCased(windowClass);
  return key;
}

// "de_DE.UTF-8@euro" → "de_DE@euro", "de_DE", "de@euro", "de".
void addLocaleForms(std::string_view locale, std::vector<std::string>& forms) {
  std::string_view modifier;
  // Forms go most specific first, and a form already added by an earlier LANGUAGE item is not
  // added again; an empty, "C" or "POSIX" locale adds nothing.
  if (const size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at);
    locale = locale.substr(0, at);
  }
  locale = locale.substr(0, locale.find('.'));
  if (locale.empty() || locale == "C" || locale == "POSIX") {
    return;
  }
  const std::string_view language = locale.substr(0, locale.find('_'));
  std::vector<std::string> candidates;
  if (!modifier.empty()) candidates.push_back(std::string(locale) + std::string(modifier));
  candidates.emplace_back(locale);
  if (!modifier.empty()) candidates.push_back(std::string(language) + std::string(modifier));
  candidates.emplace_back(language);
  for (auto& form : candidates) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
      forms.push_back(std::move(form));
    }
  }
}

uint64_t monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The monotonic clock keeps the check interval unaffected by changes to the wall clock.
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& languages) {
  DesktopEntry entry;
  entry.id = std::move(id);
  std::optional<std::string> plainName;
  // bestRank starts past the end of the list, so only listed languages count, and a later
  // Name[...] replaces the chosen one only when it ranks earlier. With an empty list, no localised
  // name is taken.
  size_t bestRank = languages.size();
  std::optional<std::string> localised;
  for (auto& [key, value] : keyfile::groupEntries(text, "Desktop Entry")) {
    if (key == "Name") {
      // A repeated Name key keeps its last value.
      plainName = std::move(value);
    } else if (startsWith(key, "Name[") && key.back() == ']') {
      const std::string_view language = std::string_view(key).substr(5, key.size() - 6);
      for (size_t rank = 0; rank < bestRank; ++rank) {
        if (languages[rank] == language) {
          bestRank = rank;
          localised = std::move(value);
          break;
        }
      }
    } else if (key == "Exec" || key == "TryExec") {
      // Exec and TryExec may name the same program; it is kept once.
      if (auto program = programOf(value)) {
        if (std::find(entry.programs.begin(), entry.programs.end(), *program) == entry.programs.end()) {
          entry.programs.push_back(std::move(*program));
        }
      }
    } else if (key == "StartupWMClass") {
      entry.windowClass = std::move(value);
    } else if ((key == "NoDisplay" || key == "Hidden") && value == "true") {
      entry.hidden = true;
    }
  }
  // A name of only blanks counts as missing, so the plain Name is tried next; an entry with
  // neither is dropped.
  const auto shown = [](const std::optional<std::string>& name) {
    return name && !UnicodeText::trimmingBlanks(*name).empty();
  };
  if (shown(localised)) {
    entry.name = desktopfiles::displayName(*localised);
  } else if (shown(plainName)) {
    entry.name = desktopfiles::displayName(*plainName);
  } else {
    return std::nullopt;
  }
  return entry;
}

std::vector<std::string> languagesFromEnvironment() {
  std::vector<std::string> forms;
  const auto value = [](const char* name) -> std::string_view {
    const char* text = std::getenv(name);
    return text != nullptr ? text : "";
  };
  // The locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG. With LANGUAGE="fr:de" and
  // LANG="en_US.UTF-8", the forms are fr, de, en_US, en.
  std::string_view locale = value("LC_ALL");
  if (locale.empty()) locale = value("LC_MESSAGES");
  if (locale.empty()) locale = value("LANG");
  // LANGUAGE's list counts only where a locale is set at all.
  if (!locale.empty() && locale != "C" && locale != "POSIX") {
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
      const size_t colon = std::min(list.find(':'), list.size());
      addLocaleForms(list.substr(0, colon), forms);
      list.remove_prefix(std::min(colon + 1, list.size()));
    }
  }
  addLocaleForms(locale, forms);
  return forms;
}

bool runsNamedProgram(std::string_view executablePath) { return isLauncher(fileName(executablePath)); }

std::optional<std::string> namedProgram(const std::vector<std::string>& commandLine) {
  size_t index = 0;
  // Through launchers that run launchers ("env bash load.sh"), never past the end.
  while (index < commandLine.size() && isLauncher(fileName(commandLine[index]))) {
    if (fileName(commandLine[index]) == "env") {
      index = afterEnv(commandLine, index);
      continue;
    }
    ++index;
    while (index < commandLine.size() && startsWith(commandLine[index], "-")) ++index;
  }
  // An index of 0 means the first word is no launcher, so the command names no program beyond its
  // own executable.
  if (index == 0 || index >= commandLine.size() || commandLine[index].empty()) {
    return std::nullopt;
  }
  return commandLine[index];
}

std::vector<std::string> appDataFolders() {
  std::vector<std::string> folders;
  const auto add = [&](std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && folder.front() == '/' && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  };
  const char* home = std::getenv("XDG_DATA_HOME");
  // A relative or unset XDG_DATA_HOME falls back to ~/.local/share.
  const std::string dataHome = home != nullptr && home[0] == '/' ? home : homeFolder() + "/.local/share";
  add(dataHome);
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const size_t colon = std::min(list.find(':'), list.size());
    add(std::string(list.substr(0, colon)));
    list.remove_prefix(std::min(colon + 1, list.size()));
  }
  // The Flatpak and Snap export folders come after the XDG ones and are added even when not listed
  // there; since duplicates are skipped, an earlier position wins.
  add(dataHome + "/flatpak/exports/share");
  add("/var/lib/flatpak/exports/share");
  add("/var/lib/snapd/desktop");
  return folders;
}

// Nothing is read until the first find or forExecutable.
DesktopEntries::DesktopEntries(std::vector<std::string> dataFolders, std::vector<std::string> languages,
                               uint64_t checkIntervalNs)
    : dataFolders_(std::move(dataFolders)), languages_(std::move(languages)), checkIntervalNs_(checkIntervalNs) {}

void DesktopEntries::readAll(const std::vector<desktopfiles::File>& files) {
  // Both maps are rebuilt from scratch, and readCount_ counts the rebuilds.
  entries_.clear();
  byProgram_.clear();
  ++readCount_;
  desktopfiles::SkippedEntries skipped;
  for (const auto& file : files) {
    const auto text = desktopfiles::readText(file, skipped);
    if (!text) continue;
    if (auto entry = parseDesktopEntry(*text, file.id, languages_)) {
      entries_.emplace(file.id, std::move(*entry));
    }
  }
  skipped.tell();
  for (const auto& [id, entry] : entries_) {
    // An id is added to a key's list only once, even when several of its programs share a file
    // name.
    const auto claim = [&](std::string key) {
      auto& ids = byProgram_[std::move(key)];
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    for (const auto& program : entry.programs) {
      const std::string_view file = fileName(program);
      // Launchers are not indexed, so forExecutable never matches a shell or interpreter to one
      // entry.
      if (!isLauncher(file)) {
        claim(std::string(file));
      }
    }
    if (!entry.windowClass.empty()) {
      claim(windowClassKey(entry.windowClass));
    }
  }
}

void DesktopEntries::refresh() {
  const uint64_t now = monotonicNs();
  // Within the interval since the last check, nothing is listed; the unsigned difference is taken
  // from the stored check time.
  if (read_ && now - checkedAtNs_ < checkIntervalNs_) {
    return;
  }
  checkedAtNs_ = now;
  desktopfiles::Listing listing = desktopfiles::list(dataFolders_);
  // When the folder listing is unchanged, the parsed index is kept and only the check time moves.
  if (read_ && listing.folders == states_) {
    return;
  }
  readAll(listing.files);
  states_ = std::move(listing.folders);
  read_ = true;
}

std::optional<DesktopEntry> DesktopEntries::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  refresh();
  const auto found = entries_.find(id);
  return found == entries_.end() ? std::nullopt : std::optional<DesktopEntry>(found->second);
}

std::optional<DesktopEntry> DesktopEntries::forExecutable(const std::string& path) {
  const std::string_view file = fileName(path);
  if (file.empty() || isLauncher(file)) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  refresh();
  // The file name is tried as a program first, then as a window class, so "firefox" matches
  // Exec=firefox or StartupWMClass=Firefox.
  for (const std::string& key : {std::string(file), windowClassKey(file)}) {
    const auto found = byProgram_.find(key);
    if (found == byProgram_.end()) continue;
    // Several entries for one program (an app and its helpers): the one
    // that is shown, when exactly one is.
    std::optional<std::string> chosen;
    size_t shown = 0;
    for (const auto& id : found->second) {
      if (!entries_.at(id).hidden) {
        ++shown;
        chosen = id;
      }
    }
    // A single claimant wins even if hidden; with several, exactly one must be shown. Otherwise
    // there is no match, and the window-class key is not tried either.
    if (found->second.size() == 1) chosen = found->second.front();
    if (chosen && (found->second.size() == 1 || shown == 1)) {
      return entries_.at(*chosen);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

uint64_t DesktopEntries::readCount() {
  std::lock_guard lock(mutex_);
  return readCount_;
}

}  // namespace platform
