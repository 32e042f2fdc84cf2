#pragma once

#include <cstdint>

// How long each tier is kept, counted back from the newest sample: minute
// rows older than minuteDetailSeconds are rolled into hours, and hourly rows
// whose local day ended more than hourlySeconds ago are rolled into days.
// Daily rows are kept for good.
struct RetentionPolicy {
  int64_t minuteDetailSeconds = 0;
  int64_t hourlySeconds = 0;

  static constexpr int64_t defaultMinuteDetailDays = 16;
  static constexpr int64_t defaultHourlyDays = 90;

  // 16 and 90 days: what the collector uses.
  static const RetentionPolicy standard;

  // A policy from day counts: at least one day of minutes, and hours kept at
  // least one day longer than the minuteDetailDays given (so 0 gives one day
  // for both). Seconds beyond the 64-bit range saturate.
  static RetentionPolicy fromDays(int64_t minuteDetailDays, int64_t hourlyDays);

  friend bool operator==(const RetentionPolicy&, const RetentionPolicy&) = default;
};

inline constexpr RetentionPolicy RetentionPolicy::standard{RetentionPolicy::defaultMinuteDetailDays * 86400,
                                                           RetentionPolicy::defaultHourlyDays * 86400};
