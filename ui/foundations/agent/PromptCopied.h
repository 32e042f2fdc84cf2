#pragma once

#include <string_view>

// The sign that a prompt went to the clipboard because no coding agent was
// opened with it: the button that asked reads "Prompt copied" for a moment.
namespace PromptCopied {

inline constexpr std::string_view title = "Prompt copied";
inline constexpr int shownMilliseconds = 1500;

}  // namespace PromptCopied
