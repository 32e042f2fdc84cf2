/*
 * Builds the pause note from the controller: of checks for another user's file at the marker's
 * place first, then passes the paused flag and the state to text, which picks a sentence by
 * whether the app can resume recording itself in that state.
 */
#include "ui/foundations/collector/PauseNote.h"

#include "core/collector-support/CollectorPause.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/text/ShellQuoting.h"

namespace PauseNote {

std::optional<std::string> text(const CollectorState& state, bool markerExists, const std::string& marker) {
  if (!markerExists || state.kind == CollectorState::Kind::paused) {
    return std::nullopt;
  }
  // Every kind is named, so the choice of sentence is explicit for each; the kinds that break get
  // the Start Recording sentence below.
  switch (state.kind) {
    case CollectorState::Kind::unavailable:
    case CollectorState::Kind::startedOutside:
      // Nothing here resumes: the person removes the marker.
      return "Recording is paused: no collector records while the pause marker is there, not even one run from a "
             "terminal. Delete it to record again (rm " +
             marker + ").";
    // The service has to be unmasked before Resume can remove the marker, so the note points
    // there.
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

std::string ignoredText(uid_t owner, const std::string& marker) {
  return "The pause marker " + marker + " belongs to another user (uid " + std::to_string(owner) +
         "): it is ignored and recording goes on, and Pause cannot write yours there while it stays.";
}

std::optional<std::string> of(const CollectorController& collector) {
  const CollectorFacts& facts = collector.facts();
  const std::string marker =
      ShellQuoting::pathFromHome(CollectorPause::markerPath(collector.configuration().databasePath), collector.home());
  // Another user's file is reported before anything else: recording goes on despite it, so the
  // paused flag is not consulted.
  if (facts.ignoredMarkerOwner) {
    return ignoredText(*facts.ignoredMarkerOwner, marker);
  }
  return text(collector.state(), facts.paused, marker);
}

}  // namespace PauseNote
