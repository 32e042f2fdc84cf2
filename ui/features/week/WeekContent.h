#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/content/AttentionItem.h"
#include "ui/foundations/content/ChipContent.h"

// One of the Week screen's tiles (energy, or CPU where energy is not
// measured; time on battery; findings). Identified by `id`.
struct WeekTile {
  // "energy" or "cpu", "battery", "findings".
  std::string id;
  std::string label;
  // The number, or "—" when there is none.
  std::string value;
  // Written after the number; empty when none.
  std::string unit;
  // The chip against last week.
  std::optional<ChipContent> comparison;

  friend bool operator==(const WeekTile&, const WeekTile&) = default;
};

// The bar pair of one weekday: this week beside last week.
struct WeekDayBars {
  // Short weekday name, "Mon".
  std::string label;
  // Bar heights as fractions (0 to 1) of the chart's scale; absent when
  // nothing was recorded, or for this week when the day is still to come.
  std::optional<double> lastWeek;
  std::optional<double> thisWeek;
  bool isToday = false;
  // Spoken description of the pair.
  std::string accessibilityLabel;

  friend bool operator==(const WeekDayBars&, const WeekDayBars&) = default;
};

// What the Week screen draws, as ready-to-show values.
struct WeekContent {
  // Energy (or CPU), battery (only on a machine with one), findings.
  std::vector<WeekTile> tiles;
  // Always seven, Monday first.
  std::vector<WeekDayBars> days;
  // "Energy by day", or "CPU by day" where energy is not measured.
  std::string chartTitle;
  std::string chartCaption;
  // Findings that came back after being marked fixed.
  std::vector<AttentionItem> regressions;
  // Shown when `regressions` is empty.
  std::string regressionsEmpty;
  // Explanations under the chart.
  std::vector<std::string> notes;

  friend bool operator==(const WeekContent&, const WeekContent&) = default;
};
