#pragma once

#include <optional>
#include <string>

#include "ui/foundations/collector/CollectorFacts.h"
#include "ui/foundations/collector/CollectorState.h"

// The collector run by hand in a terminal: what still records where the app
// cannot run its service, for as long as that terminal runs it.
namespace TerminalCollector {

// The command line that runs the bundle's collector into the database the
// app reads: "--db" only for a database other than the default (none here).
// Paths inside the home folder start with "~/".
std::string command(const std::string& collectorPath, const std::optional<std::string>& databasePath,
                    const std::string& home);

// The collector run in a terminal records into a database that does not
// refuse it: the collector is unavailable because the user's service manager
// cannot be asked, the bundle has a collector to run and no pause marker
// stops it.
bool records(const CollectorFacts& facts, const CollectorState& state);

// The welcome window's way forward, given that command: only where `records`
// holds and the database does not refuse the collector (`databaseRefuses`:
// it would end at once, DatabaseStatus::recordingRefusal).
std::optional<std::string> wayForward(const CollectorFacts& facts, const CollectorState& state,
                                      const std::string& command, bool databaseRefuses);

}  // namespace TerminalCollector
