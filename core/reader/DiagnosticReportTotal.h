#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reader/JsonForm.h"

// The diagnostic reports of one process name, kind, origin and simulator
// device within a period.
struct DiagnosticReportTotal {
  std::string name;
  // As stored ("crash", "cpu-usage", …; "mac" or "simulator").
  std::string kind;
  std::string origin;
  // The device's UDID, and its name when the database knows it.
  std::optional<std::string> simulatorDevice;
  std::optional<std::string> simulatorDeviceName;
  int64_t reports = 0;
  int64_t firstReportedAt = 0;
  int64_t lastReportedAt = 0;
  // Samples (or summed tier-row samples) in which such reports appeared.
  int64_t sampleCount = 0;

  static constexpr std::array<std::string_view, 9> jsonKeys{
      "name",    "kind",           "origin",         "simulatorDevice", "simulatorDeviceName",
      "reports", "firstReportedAt", "lastReportedAt", "sampleCount"};

  friend bool operator==(const DiagnosticReportTotal& a, const DiagnosticReportTotal& b);
};

void to_json(JsonForm::Json& json, const DiagnosticReportTotal& total);
