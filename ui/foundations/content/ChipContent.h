#pragma once

#include <string>

// The screens pick the colour of each tone.
enum class ChipTone { severity, neutral, done };

// A small label in a capsule: a finding's status, a week's comparison, a stat
// tile's note. Identified by `text`.
struct ChipContent {
  std::string text;
  ChipTone tone = ChipTone::neutral;

  friend bool operator==(const ChipContent&, const ChipContent&) = default;
};
