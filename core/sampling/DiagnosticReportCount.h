#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sampling/DiagnosticReport.h"

// The reports of one interval that share a process name, kind, origin,
// simulator device and coalition.
struct DiagnosticReportCount {
  // The five fields that group reports.
  struct Key {
    std::string processName;
    DiagnosticReportKind kind = DiagnosticReportKind::crash;
    DiagnosticReportOrigin origin = DiagnosticReportOrigin::mac;
    std::optional<std::string> simulatorDevice;
    std::optional<std::string> coalition;

    // Process name, kind, origin, simulator device, coalition: the first
    // field that differs decides. Texts compare in canonical text order, the
    // kind and origin by raw value; an absent text sorts before any text.
    static bool isOrderedBefore(const Key& a, const Key& b);

    friend bool operator==(const Key&, const Key&) = default;
  };

  std::string processName;
  DiagnosticReportKind kind = DiagnosticReportKind::crash;
  DiagnosticReportOrigin origin = DiagnosticReportOrigin::mac;
  std::optional<std::string> simulatorDevice;
  std::optional<std::string> coalition;
  // How many reports share the five fields (at least 1).
  int64_t reports = 0;
  // Earliest and latest reportedAt among them, unix seconds.
  int64_t firstReportedAt = 0;
  int64_t lastReportedAt = 0;

  Key key() const;

  // The reports grouped by key, sorted by Key::isOrderedBefore.
  static std::vector<DiagnosticReportCount> counts(const std::vector<DiagnosticReport>& reports);

  friend bool operator==(const DiagnosticReportCount&, const DiagnosticReportCount&) = default;
};

template <>
struct std::hash<DiagnosticReportCount::Key> {
  size_t operator()(const DiagnosticReportCount::Key& key) const noexcept;
};
