#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/text/LabeledValue.h"

// What the Settings window lists about the recording and the database file,
// built from the last database status while the window is drawn.
struct SettingsContent {
  // "Last sample".
  std::vector<LabeledValue> collector;
  // "Path", then "File" or the size, sample and schema rows.
  std::vector<LabeledValue> database;
  bool collectorRunning = false;
  // The schema version of a file that a newer Quillmere wrote.
  std::optional<int64_t> newerSchema;

  // Without a status every list is empty.
  static SettingsContent make(const std::optional<DatabaseStatus>& status, Date now, const TimeZone& timeZone);

  friend bool operator==(const SettingsContent&, const SettingsContent&) = default;
};

// The path with the home folder written as "~": only the home folder itself
// or a path inside it ("/home/al/q", not "/home/alice/q").
std::string abbreviatingHome(std::string_view path, std::string_view home);
