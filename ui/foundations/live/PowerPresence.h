#pragma once

#include <optional>
#include <string>

#include "core/reader/RecordedPower.h"
#include "ui/foundations/live/LiveFrame.h"

// What the machine has to measure its power with: a battery, and a meter
// (the battery's discharge or the processor's energy counters). Each is true
// where the machine may have one.
struct PowerSources {
  bool battery = true;
  bool meter = true;

  friend bool operator==(const PowerSources&, const PowerSources&) = default;
};

// What each witness said of the machine's power sources; each is absent
// until it spoke.
struct PowerEvidence {
  // The machine now: its newest live reading, else what it showed at start.
  std::optional<PowerSources> machine;
  // Whether the history ever recorded a battery charge or a power figure.
  std::optional<PowerSources> recorded;
  // What the last launch concluded.
  std::optional<PowerSources> remembered;

  friend bool operator==(const PowerEvidence&, const PowerEvidence&) = default;
};

// Whether the machine has a battery and a power meter, one rule for every
// section and window.
namespace PowerPresence {

// The machine lacks a battery (or a meter) when it shows none now and the
// history never recorded one. Until the machine or the history has spoken,
// the last launch's conclusion stands in for it; without one the machine is
// taken to have it and the history to have recorded none.
PowerSources decide(const PowerEvidence& evidence);

// A live reading: a battery when it carries a charge, a meter when it
// carries a battery, measured energy or the machine's draw.
PowerSources ofFrame(const LiveFrame& frame);
// The same of the newest live reading; before the first one the machine may
// have both.
PowerSources ofLatest(const std::optional<LiveFrame>& latest);

// The history's word; none from a history without readings.
std::optional<PowerSources> ofHistory(const RecordedPower& recorded);

// The machine under the /sys tree at `sysRoot`: a battery in its power
// supply class, a meter where there is one or its processor's energy
// counters can be read.
PowerSources ofMachine(const std::string& sysRoot);

// A period shows a battery when its own readings knew of one (`recorded`)
// or the machine may have one.
bool has(const PowerSources& sources, bool recorded);

}  // namespace PowerPresence
