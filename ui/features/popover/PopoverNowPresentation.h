#pragma once

#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "ui/foundations/content/AttentionItem.h"
#include "ui/features/popover/PopoverNowContent.h"
#include "ui/foundations/live/PopoverNowEnergy.h"
#include "ui/foundations/live/PopoverNowHero.h"
#include "ui/foundations/live/PopoverNowInputs.h"

// The builders of the popover's Now tab. Pure: the current time comes only
// from the inputs, so the same inputs always give the same content.
namespace PopoverNowPresentation {

// Rows of the popover's energy card.
inline constexpr int64_t popoverEnergyRows = 4;
// A sleep blocker is listed once held this long (s).
inline constexpr double blockerMinimumSeconds = 900;
// Lines of the attention list.
inline constexpr size_t attentionLimit = 3;

// The hero, the energy card with 4 rows, the attention lines, the notice, and
// whether the findings can be handed to a coding agent.
PopoverNowContent content(const Inputs& inputs);

// At most three lines: the first sleep blocker held 15 minutes or more
// (unless an ongoing sleep finding tells it already), then the findings.
std::vector<AttentionItem> attention(const Inputs& inputs);

// The line of a finding: its rule's symbol, its title made safe and the
// first figure of its cost, when it has one.
AttentionItem findingLine(const Finding& finding);

}  // namespace PopoverNowPresentation
