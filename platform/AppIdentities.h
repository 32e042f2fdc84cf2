#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The app a process belongs to as the desktop knows it: the name a person
// reads, and the identifier of the app's installed entry where it has one.
struct AppIdentity {
  std::string name;
  std::optional<std::string> identifier;

  friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};

// Which app the system says a process belongs to. Nothing here throws.
// Implementations are safe to call from several threads.
class AppIdentities {
 public:
  AppIdentities() = default;
  AppIdentities(const AppIdentities&) = delete;
  AppIdentities& operator=(const AppIdentities&) = delete;
  virtual ~AppIdentities() = default;

  // The app of a process from its coalition (as handed out by this
  // system's Coalitions) and, for the user's own processes (`ownProcess`),
  // from its executable's path, or where that runs a program its command
  // line names (see runsNamedProgram), from that program; none when
  // neither names one, and the process is grouped by the other rules.
  // `commandLine` is needed only where the executable runs a named program.
  virtual std::optional<AppIdentity> identity(std::optional<uint64_t> coalitionID,
                                              const std::optional<std::string>& executablePath,
                                              const std::vector<std::string>& commandLine, bool ownProcess) = 0;
};

// The data folders installed apps are described in, most important first:
// on this system the XDG data folders, $XDG_DATA_HOME (else
// ~/.local/share), $XDG_DATA_DIRS (else /usr/local/share and /usr/share),
// then the folders Flatpak and Snap export their apps' entries to, each once.
std::vector<std::string> appDataFolders();

// Whether the executable runs a program its command line names: a shell or
// an interpreter running a script ("/bin/sh /opt/app/load.sh"), "env", a
// launcher. Such a process is the program it runs, not the executable.
bool runsNamedProgram(std::string_view executablePath);

// The program such a command line runs: the first word after the
// executable's own (and after "env"'s settings) that is no option; none
// when there is none.
std::optional<std::string> namedProgram(const std::vector<std::string>& commandLine);

// This machine's app identities (one shared instance), over the machine's
// coalitions.
AppIdentities& machineAppIdentities();

// Identities that name no app (for systems and tests without any).
AppIdentities& noAppIdentities();

}  // namespace platform
