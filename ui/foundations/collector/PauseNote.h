#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

#include "ui/foundations/collector/CollectorState.h"

class CollectorController;

// What the welcome window and Settings add while the pause marker is there
// and the collector's state does not say so: the marker stops every
// collector of the database, one run from a terminal too, whatever state the
// app's own service is in. Another user's file there stops none, which they
// say too.
namespace PauseNote {

// None without the marker, and in the paused state, which says so itself.
// `marker`: the marker's path as a shell takes it.
std::optional<std::string> text(const CollectorState& state, bool markerExists, const std::string& marker);
// The note for another user's file at the marker's place, which does not
// pause recording (`owner` its uid).
std::string ignoredText(uid_t owner, const std::string& marker);
// The note for the controller's facts and state, its marker written from its
// home: `text`'s, or `ignoredText` for another user's file there.
std::optional<std::string> of(const CollectorController& collector);

}  // namespace PauseNote
