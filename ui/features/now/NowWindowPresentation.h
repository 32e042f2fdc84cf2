#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/TimeZone.h"
#include "ui/features/now/AwakeNotice.h"
#include "ui/foundations/content/GroupRowContent.h"
#include "ui/foundations/live/LiveFrame.h"
#include "ui/foundations/live/NowMoment.h"
#include "ui/features/now/NowWindowContent.h"
#include "ui/foundations/live/PopoverNowInputs.h"
#include "ui/foundations/content/PowerHeroContent.h"
#include "ui/foundations/text/RateFormat.h"
#include "ui/foundations/content/UsingEnergyContent.h"

// The builders of the main window's Now section. They reuse the popover's
// hero and energy builders and change what the window shows differently.
// Pure: the current time comes only from the arguments.
namespace NowWindowPresentation {

// Rows of the section's energy card.
inline constexpr int64_t maxEnergyRows = 7;
// Lines of what is happening now.
inline constexpr size_t maxHappening = 3;

// The whole section; `now` is what "today" is judged against in a moment's
// title.
NowWindowContent content(const PopoverNowPresentation::Inputs& inputs, Date now);

// The sentence at the top: the draw now, on battery how long it lasts at this
// pace, or the apps' CPU power when the Mac's own power is not measured.
std::string headline(const PopoverNowPresentation::Inputs& inputs, const PowerHeroContent& hero);

// The system blocker held longest, once held 15 minutes; none otherwise.
std::optional<AwakeNotice> awakeNotice(const PopoverNowPresentation::Inputs& inputs);

// Memory, disk writes, thermal state, and the GPU's load (else the CPU's),
// from the live frame; empty without one.
std::vector<MiniTileContent> tiles(const PopoverNowPresentation::Inputs& inputs);

// The live energy card: up to 7 rows, an app's first processes under its
// row, and a row for unreadable system processes.
UsingEnergyContent energy(const PopoverNowPresentation::Inputs& inputs);

// The card of a picked moment or stretch: its apps and their processes, or
// why there is nothing to show.
UsingEnergyContent momentEnergy(const NowMoment& moment, const PopoverNowPresentation::Inputs& inputs, Date now);

// An app row with its first processes from the live frame, by their watts
// (where the frame's energy is not measured by their CPU, busiest first),
// closed by a line for the part of the app's figure in the frame that no
// listed process holds (processes that started or ended between the
// readings); other rows, apps without listed processes, and apps of one
// process without such a part, unchanged.
GroupRowContent liveRow(const GroupRowContent& row, const LiveFrame& frame, const RateFormat& rateFormat);

// An app row with its first processes from a stored moment, closed by a line
// for the part of the app's watts that no recorded process holds; unchanged
// without processes, and with one process and no such part.
GroupRowContent momentRow(const GroupRowContent& row, const NowMoment& moment, const RateFormat& rateFormat);

// "14:05" on the day of `now`, else the locale's month and day and the
// clock, such as "Mar 5, 14:05"; `locale` is a locale name ("en_US").
std::string momentTimeText(Date date, Date now, const TimeZone& zone, const std::string& locale);

// The window the moment's figures average over: "2-s average",
// "5-min average".
std::string averagingCaption(const NowMoment& moment);

}  // namespace NowWindowPresentation
