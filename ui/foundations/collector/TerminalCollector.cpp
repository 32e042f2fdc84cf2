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

bool records(const CollectorFacts& facts, const CollectorState& state) {
  // While the pause marker is there a collector run by hand ends at once.
  return state.kind == CollectorState::Kind::unavailable && facts.serviceProblem && !facts.paused &&
         facts.registration != AgentRegistration::notFound;
}

std::optional<std::string> wayForward(const CollectorFacts& facts, const CollectorState& state,
                                      const std::string& command, bool databaseRefuses) {
  // On a database it refuses, a collector run by hand ends at once: nothing
  // is offered that cannot record.
  if (!records(facts, state) || databaseRefuses) {
    return std::nullopt;
  }
  return "The collector can still record from a terminal, for as long as it runs there: " + command +
         " (Ctrl-C stops it). Quillmere shows what it records.";
}

}  // namespace TerminalCollector
