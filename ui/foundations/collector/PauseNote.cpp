#include "ui/foundations/collector/PauseNote.h"

#include "core/collector-support/CollectorPause.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace PauseNote {

std::optional<std::string> text(const CollectorState& state, bool markerExists, const std::string& marker) {
  if (!markerExists || state.kind == CollectorState::Kind::paused) {
    return std::nullopt;
  }
  switch (state.kind) {
    case CollectorState::Kind::unavailable:
    case CollectorState::Kind::startedOutside:
      // Nothing here resumes: the person removes the marker.
      return "Recording is paused: no collector records while the pause marker is there, not even one run from a "
             "terminal. Delete it to record again (rm " +
             marker + ").";
    case CollectorState::Kind::needsApproval:
      return "Recording is paused too: once the service is unmasked, Resume removes the pause marker (" + marker + ").";
    case CollectorState::Kind::stopped:
    case CollectorState::Kind::firstRun:
    case CollectorState::Kind::notRegistered:
    case CollectorState::Kind::recording:
    case CollectorState::Kind::starting:
    case CollectorState::Kind::outdated:
    case CollectorState::Kind::paused:
      break;
  }
  return "Recording is paused: no collector records while the pause marker (" + marker +
         ") is there. Start Recording removes it.";
}

std::optional<std::string> of(const CollectorController& collector) {
  return text(
      collector.state(), collector.facts().paused,
      ShellQuoting::pathFromHome(CollectorPause::markerPath(collector.configuration().databasePath), collector.home()));
}

}  // namespace PauseNote
