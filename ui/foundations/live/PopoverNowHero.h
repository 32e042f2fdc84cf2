#pragma once

#include <string>

#include "ui/foundations/content/PowerHeroContent.h"
#include "ui/foundations/live/PopoverNowInputs.h"

// The hero that the popover's Now tab and the Now section both show, and the
// texts they both use. Pure: the current time comes only from the inputs.
namespace PopoverNowPresentation {

// The big number (power now, apps' CPU power, or the battery's time left),
// the battery line with the draw that would last a full day, and the chart of
// the range up to the current date.
PowerHeroContent hero(const Inputs& inputs);

// How long something has been held: "15 min" (at least "1 min") below an
// hour, whole hours such as "1 h" from there on.
std::string heldText(double seconds);

// A multiple of the usual level: whole from 3 ("4×"), else one decimal
// without a trailing ".0" ("2.9×", "2×").
std::string multipleText(double ratio);

}  // namespace PopoverNowPresentation
