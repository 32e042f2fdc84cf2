/*
 * Builds the reference the user-state database keeps for a finding, and converts that reference,
 * status changes, notes and earlier resolutions to and from JSON objects. Each writer emits every
 * member under its own key and each reader requires those same keys, so a value written and read
 * back compares equal.
 */
#include "core/findings/FindingUserRecord.h"

#include "core/findings/JsonCoding.h"

using JsonCoding::Json;

// The rule goes in as the text toString gives, so decoding a reference never has to turn it back
// into a FindingRule; the period is taken as its two bounds.
FindingReference FindingReference::forFinding(const Finding& finding) {
  return FindingReference{
      finding.id, std::string(toString(finding.rule)), finding.title, finding.subject, finding.period.start,
      finding.period.end,
  };
}

void to_json(Json& json, const FindingReference& reference) {
  Json out = Json::object();
  out["id"] = reference.id;
  out["rule"] = reference.rule;
  out["title"] = reference.title;
  out["subject"] = reference.subject;
  out["periodStart"] = reference.periodStart;
  out["periodEnd"] = reference.periodEnd;
  json = std::move(out);
}

void from_json(const Json& json, FindingReference& reference) {
  const Json& object = JsonCoding::object(json);
  // Like every reader here, it fills a fresh value and assigns it last, so an exception from a
  // missing or mistyped key leaves `reference` untouched.
  FindingReference read;
  read.id = JsonCoding::required<std::string>(object, "id");
  read.rule = JsonCoding::required<std::string>(object, "rule");
  read.title = JsonCoding::required<std::string>(object, "title");
  read.subject = JsonCoding::required<FindingSubject>(object, "subject");
  read.periodStart = JsonCoding::required<int64_t>(object, "periodStart");
  read.periodEnd = JsonCoding::required<int64_t>(object, "periodEnd");
  reference = std::move(read);
}

void to_json(Json& json, const FindingStatusChange& change) {
  Json out = Json::object();
  out["status"] = change.status;
  out["at"] = change.at;
  out["author"] = change.author;
  out["source"] = change.source;
  out["periodEnd"] = change.periodEnd;
  json = std::move(out);
}

// A change keeps the period end as well as its own time, because ResurfaceRule counts a resolution
// from the later of the two.
void from_json(const Json& json, FindingStatusChange& change) {
  const Json& object = JsonCoding::object(json);
  FindingStatusChange read;
  read.status = JsonCoding::required<FindingStatus>(object, "status");
  read.at = JsonCoding::required<int64_t>(object, "at");
  read.author = JsonCoding::required<std::string>(object, "author");
  read.source = JsonCoding::required<std::string>(object, "source");
  read.periodEnd = JsonCoding::required<int64_t>(object, "periodEnd");
  change = std::move(read);
}

void to_json(Json& json, const FindingNote& note) {
  Json out = Json::object();
  out["id"] = note.id;
  out["at"] = note.at;
  out["author"] = note.author;
  out["source"] = note.source;
  out["text"] = note.text;
  json = std::move(out);
}

void from_json(const Json& json, FindingNote& note) {
  const Json& object = JsonCoding::object(json);
  FindingNote read;
  read.id = JsonCoding::required<int64_t>(object, "id");
  read.at = JsonCoding::required<int64_t>(object, "at");
  read.author = JsonCoding::required<std::string>(object, "author");
  read.source = JsonCoding::required<std::string>(object, "source");
  read.text = JsonCoding::required<std::string>(object, "text");
  note = std::move(read);
}

// An earlier resolution is always written whole, and all three keys are required when it is read.
void to_json(Json& json, const EarlierResolution& earlier) {
  Json out = Json::object();
  out["id"] = earlier.id;
  out["resolvedAt"] = earlier.resolvedAt;
  out["resolvedBy"] = earlier.resolvedBy;
  json = std::move(out);
}

void from_json(const Json& json, EarlierResolution& earlier) {
  const Json& object = JsonCoding::object(json);
  EarlierResolution read;
  read.id = JsonCoding::required<std::string>(object, "id");
  read.resolvedAt = JsonCoding::required<int64_t>(object, "resolvedAt");
  read.resolvedBy = JsonCoding::required<std::string>(object, "resolvedBy");
  earlier = std::move(read);
}
