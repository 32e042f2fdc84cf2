#pragma once

#include <string>

// The builders of the popover's Now tab.
namespace PopoverNowPresentation {

// How long something has been held: "15 min" (at least "1 min") below an
// hour, whole hours such as "1 h" from there on.
std::string heldText(double seconds);

// A multiple of the usual level: whole from 3 ("4×"), else one decimal
// without a trailing ".0" ("2.9×", "2×").
std::string multipleText(double ratio);

}  // namespace PopoverNowPresentation
