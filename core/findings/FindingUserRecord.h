#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/findings/Finding.h"
#include "core/findings/FindingStatus.h"

// What the user-state database keeps of a finding, so that its state can be
// shown and matched without the finding itself.
struct FindingReference {
  std::string id;
  // The rule id (the raw text of the finding's rule), kept as text.
  std::string rule;
  std::string title;
  FindingSubject subject;
  // Unix seconds: the finding's period.
  int64_t periodStart = 0;
  int64_t periodEnd = 0;

  // The finding's id, rule id, title, subject and period.
  static FindingReference forFinding(const Finding& finding);

  friend bool operator==(const FindingReference&, const FindingReference&) = default;
};

// One status that was set.
struct FindingStatusChange {
  FindingStatus status = FindingStatus::open;
  // Unix seconds when it was set.
  int64_t at = 0;
  // Who set it.
  std::string author;
  // Which program wrote it, such as "app".
  std::string source;
  // The end of the finding's period when the status was set.
  int64_t periodEnd = 0;

  friend bool operator==(const FindingStatusChange&, const FindingStatusChange&) = default;
};

// One note on a finding.
struct FindingNote {
  // The note's row id in the database, which also identifies the note.
  int64_t id = 0;
  int64_t at = 0;
  std::string author;
  std::string source;
  std::string text;

  friend bool operator==(const FindingNote&, const FindingNote&) = default;
};

// The latest resolution of an older finding with the same rule and subject.
struct EarlierResolution {
  // The older finding's id.
  std::string id;
  int64_t resolvedAt = 0;
  // The author of that resolution.
  std::string resolvedBy;

  friend bool operator==(const EarlierResolution&, const EarlierResolution&) = default;
};

// Everything stored about one finding. Summaries leave the reference, the
// history and the notes empty.
struct FindingUserRecord {
  // Absent when the database has no row for the id, and in summaries.
  std::optional<FindingReference> reference;
  // The newest status change; absent when none was ever set.
  std::optional<FindingStatusChange> latest;
  int64_t noteCount = 0;
  // The time of the newest note.
  std::optional<int64_t> lastNoteAt;
  // All changes, oldest first.
  std::vector<FindingStatusChange> history;
  // The newest notes up to a limit, oldest first.
  std::vector<FindingNote> notes;
  std::optional<EarlierResolution> earlier;

  // The record without anything.
  static FindingUserRecord empty() { return FindingUserRecord{}; }

  friend bool operator==(const FindingUserRecord&, const FindingUserRecord&) = default;
};

// JSON forms: every key is required.
void to_json(nlohmann::ordered_json& json, const FindingReference& reference);
void from_json(const nlohmann::ordered_json& json, FindingReference& reference);
void to_json(nlohmann::ordered_json& json, const FindingStatusChange& change);
void from_json(const nlohmann::ordered_json& json, FindingStatusChange& change);
void to_json(nlohmann::ordered_json& json, const FindingNote& note);
void from_json(const nlohmann::ordered_json& json, FindingNote& note);
void to_json(nlohmann::ordered_json& json, const EarlierResolution& earlier);
void from_json(const nlohmann::ordered_json& json, EarlierResolution& earlier);
