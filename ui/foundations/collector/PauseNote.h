#pragma once

#include <optional>
#include <string>

#include "ui/foundations/collector/CollectorState.h"

class CollectorController;

// What the welcome window and Settings add while the pause marker is there
// and the collector's state does not say so: the marker stops every
// collector of the database, one run from a terminal too, whatever state the
// app's own service is in.
namespace PauseNote {

// None without the marker, and in the paused state, which says so itself.
// `marker`: the marker's path as a shell takes it.
std::optional<std::string> text(const CollectorState& state, bool markerExists, const std::string& marker);
// The note for the controller's facts and state, its marker written from its home.
std::optional<std::string> of(const CollectorController& collector);

}  // namespace PauseNote
