#include "ui/foundations/collector/TerminalCollector.h"

#include "ui/foundations/text/ShellQuoting.h"

namespace TerminalCollector {

std::string command(const std::string& collectorPath, const std::optional<std::string>& databasePath,
                    const std::string& home) {
  std::string line = ShellQuoting::pathFromHome(collectorPath, home);
  if (databasePath) {
    line += " --db " + ShellQuoting::pathFromHome(*databasePath, home);
  }
  return line;
}

std::optional<std::string> wayForward(const CollectorFacts& facts, const CollectorState& state,
                                      const std::string& command, bool databaseRefuses) {
  // While the pause marker is there, or on a database it refuses, a
  // collector run by hand ends at once: nothing is offered that cannot record.
  if (state.kind != CollectorState::Kind::unavailable || !facts.serviceProblem || facts.paused || databaseRefuses ||
      facts.registration == AgentRegistration::notFound) {
    return std::nullopt;
  }
  return "The collector can still record from a terminal, for as long as it runs there: " + command +
         " (Ctrl-C stops it). Quillmere shows what it records.";
}

}  // namespace TerminalCollector
