#pragma once

#include <string_view>

#include "base/SystemWords.h"

// What every section says where this machine measures no power or has no
// battery, so that the sections agree word for word.
namespace MeasureTexts {

// Where a section shows the CPU in place of power or energy.
inline constexpr std::string_view cpuShown = "Power is not measured on this " SYSTEM_WORD_COMPUTER ", so CPU is shown";
// Said once where a whole view would be about the battery.
inline constexpr std::string_view noBatterySentence = "This " SYSTEM_WORD_COMPUTER " has no battery.";

}  // namespace MeasureTexts
