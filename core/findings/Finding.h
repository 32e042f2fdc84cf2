#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/findings/FindingRule.h"
#include "core/sampling/ProcessGroup.h"

// The time span of a finding, in unix seconds.
struct FindingPeriod {
  int64_t start = 0;
  int64_t end = 0;
  // Still going on at the newest sample of the data.
  bool ongoing = false;
  // Recorded time inside the span: a sum of sample intervals.
  double recordedSeconds = 0;

  friend bool operator==(const FindingPeriod&, const FindingPeriod&) = default;
};

// What a finding is about: one app, or the whole machine.
struct FindingSubject {
  enum class Kind { app, system };

  Kind kind = Kind::system;
  std::optional<std::string> name;
  std::optional<std::string> bundleID;
  // Absent for the user's own apps: only "system" and "other-user" occur.
  std::optional<GroupOwner> owner;
  // The UDID of the simulator device the app runs in.
  std::optional<std::string> deviceID;

  // The whole machine: kind system, nothing else.
  static FindingSubject system();
  // An app group: its name, bundle id, owner unless user, and the UDID of
  // its simulator device when that is not empty.
  static FindingSubject forGroup(const ProcessGroup& group);

  // The name, or "System" when there is none.
  std::string displayName() const;
  // The text finding ids are made from: "system", "sim:" + device id, or
  // "app:" + name + "|" + bundle id (+ "|" + owner when present).
  std::string key() const;

  friend bool operator==(const FindingSubject&, const FindingSubject&) = default;
};

template <>
struct std::hash<FindingSubject> {
  size_t operator()(const FindingSubject& subject) const noexcept;
};

// "app", "system".
std::string_view toString(FindingSubject::Kind kind);
std::optional<FindingSubject::Kind> parseFindingSubjectKind(std::string_view text);

// One named figure of a finding's evidence or cost.
struct FindingValue {
  // A machine name in lower camel case, such as "pressureSeconds".
  std::string name;
  std::string label;
  double value = 0;
  // "W", "Wh", "J", "percent", "cores", "cpu_s", "s", "unix_s", "bytes", "count" or "ratio".
  std::string unit;
  // The configured threshold the figure was compared with, and how (">", ">=").
  std::optional<double> threshold;
  std::optional<std::string> comparison;

  FindingValue() = default;
  // Without a threshold there is no comparison; with one, the comparison
  // defaults to ">".
  FindingValue(std::string name, std::string label, double value, std::string unit,
               std::optional<double> threshold = std::nullopt, std::optional<std::string> comparison = std::nullopt);

  // The figure as text, by its unit and with its name as the column.
  std::string valueText() const;
  // The comparison (">" when none) and the threshold as text; none without a threshold.
  std::optional<std::string> thresholdText() const;

  friend bool operator==(const FindingValue&, const FindingValue&) = default;
};

// How sure a finding is.
struct FindingConfidence {
  enum class Level { measured, estimated };

  Level level = Level::measured;
  // One sentence on where the figures come from.
  std::string reason;

  friend bool operator==(const FindingConfidence&, const FindingConfidence&) = default;
};

// "measured", "estimated".
std::string_view toString(FindingConfidence::Level level);
std::optional<FindingConfidence::Level> parseFindingConfidenceLevel(std::string_view text);

// An app related to a finding, with its figure for the role it is listed in.
struct FindingApp {
  std::string role;
  std::string name;
  std::optional<std::string> bundleID;
  double value = 0;
  std::string unit;
  // Its fraction (0 to 1) of the role's total, when the rule computes one.
  std::optional<double> share;

  friend bool operator==(const FindingApp&, const FindingApp&) = default;
};

// How a related app's role reads to a person: "Top app by CPU energy", "Grew
// in memory", "Kept the computer awake"; a role of no such name as stored.
std::string roleText(const std::string& role);

// A process name related to a finding, summed over the period.
struct FindingProcess {
  std::string name;
  double cpuSeconds = 0;
  double diskWrittenBytes = 0;
  double maxFootprintBytes = 0;
  int64_t pidCount = 0;

  friend bool operator==(const FindingProcess&, const FindingProcess&) = default;
};

// A read-only query on the collector database that shows a finding's evidence.
struct FindingQuery {
  std::string purpose;
  std::string sql;

  friend bool operator==(const FindingQuery&, const FindingQuery&) = default;
};

// One problem the rules found.
struct Finding {
  std::string id;
  FindingRule rule = FindingRule::fastDrain;
  std::string title;
  FindingSeverity severity = FindingSeverity::low;
  std::string summary;
  FindingPeriod period;
  FindingSubject subject;
  std::vector<FindingValue> evidence;
  std::vector<FindingValue> cost;
  // Findings are ranked by it.
  std::optional<double> costWattHours;
  std::vector<FindingApp> relatedApps;
  std::vector<FindingProcess> relatedProcesses;
  // Ids of other findings the rule links to this one.
  std::vector<std::string> relatedFindings;
  std::string advice;
  FindingConfidence confidence;
  std::vector<FindingQuery> queries;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// JSON forms: one member per field in field order, absent optionals left out.
// Writing fails with JsonCoding::EncodingError for a number that is not
// finite; reading fails with JsonCoding::DecodingError naming the member.
void to_json(nlohmann::ordered_json& json, const FindingPeriod& period);
void from_json(const nlohmann::ordered_json& json, FindingPeriod& period);
void to_json(nlohmann::ordered_json& json, FindingSubject::Kind kind);
void from_json(const nlohmann::ordered_json& json, FindingSubject::Kind& kind);
void to_json(nlohmann::ordered_json& json, const FindingSubject& subject);
void from_json(const nlohmann::ordered_json& json, FindingSubject& subject);
void to_json(nlohmann::ordered_json& json, const FindingValue& value);
void from_json(const nlohmann::ordered_json& json, FindingValue& value);
void to_json(nlohmann::ordered_json& json, FindingConfidence::Level level);
void from_json(const nlohmann::ordered_json& json, FindingConfidence::Level& level);
void to_json(nlohmann::ordered_json& json, const FindingConfidence& confidence);
void from_json(const nlohmann::ordered_json& json, FindingConfidence& confidence);
void to_json(nlohmann::ordered_json& json, const FindingApp& app);
void from_json(const nlohmann::ordered_json& json, FindingApp& app);
void to_json(nlohmann::ordered_json& json, const FindingProcess& process);
void from_json(const nlohmann::ordered_json& json, FindingProcess& process);
void to_json(nlohmann::ordered_json& json, const FindingQuery& query);
void from_json(const nlohmann::ordered_json& json, FindingQuery& query);
void to_json(nlohmann::ordered_json& json, const Finding& finding);
void from_json(const nlohmann::ordered_json& json, Finding& finding);
