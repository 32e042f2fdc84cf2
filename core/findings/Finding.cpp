/*
 * Gives the finding types their words, subject keys, hashes and JSON forms. Subject kinds and
 * confidence levels map to fixed words through two EnumText tables, one table serving both writing
 * and parsing. FindingSubject::key builds the text that finding ids are hashed from, and
 * std::hash<FindingSubject> mixes every field for unordered containers. Each to_json fills a local
 * object member by member and moves it into the output only at the end. Each struct's from_json
 * likewise reads every member into a local value before assigning it, so a DecodingError leaves
 * the target unchanged.
 */
#include "core/findings/Finding.h"

#include "base/EnumText.h"
#include "base/SystemWords.h"
#include "core/findings/JsonCoding.h"
#include "core/reader/Format.h"

using JsonCoding::Json;

namespace {

// Each subject kind's word. The same pairs serve toString and parseFindingSubjectKind, so a word
// written here always parses back to its kind.
constexpr EnumText::Table<FindingSubject::Kind, 2> subjectKindTexts{{
    {FindingSubject::Kind::app, "app"},
    {FindingSubject::Kind::system, "system"},
}};

// Each confidence level's word, shared by toString and parseFindingConfidenceLevel in the same
// way.
constexpr EnumText::Table<FindingConfidence::Level, 2> confidenceLevelTexts{{
    {FindingConfidence::Level::measured, "measured"},
    {FindingConfidence::Level::estimated, "estimated"},
}};

// Hash combining in the style of boost::hash_combine.
void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Mixes a presence flag before the text's hash. An absent value feeds only 0 into the seed, while
// a present empty string feeds 1 and then the string's hash, so the two contribute different
// values.
void mixOptional(size_t& seed, const std::optional<std::string>& text) {
  mix(seed, text ? 1 : 0);
  if (text) {
    mix(seed, std::hash<std::string>{}(*text));
  }
}

// Writes an optional member only when it is present.
template <typename T>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
  // An absent value adds no key at all rather than a null member.
  if (value) {
    json[key] = *value;
  }
}

void putOptionalNumber(Json& json, const char* key, const std::optional<double>& value) {
  // Doubles go through JsonCoding::number with their key, which per the header throws
  // EncodingError for a value that is not finite.
  if (value) {
    json[key] = JsonCoding::number(*value, key);
  }
}

}  // namespace

// Only these three roles get a sentence; any other role, empty included, comes back as stored.
// SYSTEM_WORD_COMPUTER is joined by string-literal concatenation, so it has to expand to a
// literal.
std::string roleText(const std::string& role) {
  if (role == "cpu-energy") return "Top app by CPU energy";
  if (role == "memory-growth") return "Grew in memory";
  if (role == "sleep-blocker") return "Kept the " SYSTEM_WORD_COMPUTER " awake";
  return role;
}

// Subjects.

std::string_view toString(FindingSubject::Kind kind) {
  return EnumText::text(subjectKindTexts, kind, FindingSubject::Kind::system);
}

std::optional<FindingSubject::Kind> parseFindingSubjectKind(std::string_view text) {
  return EnumText::value(subjectKindTexts, text);
}

// A default-built subject already has kind system and every optional empty.
FindingSubject FindingSubject::system() { return FindingSubject{}; }

// A user-owned group keeps owner empty, so its key and its JSON get no owner part. A device with
// an empty udid counts as no device, so the subject keys as "app:" rather than "sim:".
FindingSubject FindingSubject::forGroup(const ProcessGroup& group) {
  FindingSubject subject;
  subject.kind = Kind::app;
  subject.name = group.name;
  subject.bundleID = group.bundleID;
  if (group.owner != GroupOwner::user) {
    subject.owner = group.owner;
  }
  if (group.device && !group.device->udid.empty()) {
    subject.deviceID = group.device->udid;
  }
  return subject;
}

// An app subject without a name also shows as "System".
std::string FindingSubject::displayName() const { return name.value_or("System"); }

std::string FindingSubject::key() const {
  if (kind == Kind::system) {
    return "system";
  }
  // Once a device id is set, name, bundle id and owner no longer enter the key.
  if (deviceID) {
    return "sim:" + *deviceID;
  }
  // A missing part becomes an empty string but its separator stays: name "Notes" with no bundle id
  // and no owner gives "app:Notes|".
  std::string text = "app:" + name.value_or("") + "|" + bundleID.value_or("");
  if (owner) {
    text += "|";
    text += toString(*owner);
  }
  return text;
}

size_t std::hash<FindingSubject>::operator()(const FindingSubject& subject) const noexcept {
  // Seeds with the kind and then mixes each field in declaration order. Subjects that compare
  // equal under the defaulted operator== hash equal, as unordered containers need.
  size_t seed = static_cast<size_t>(subject.kind);
  mixOptional(seed, subject.name);
  mixOptional(seed, subject.bundleID);
  // The owner is shifted by one, so an absent owner (0) feeds a different value than the enum's
  // first member.
  mix(seed, subject.owner ? static_cast<size_t>(*subject.owner) + 1 : 0);
  mixOptional(seed, subject.deviceID);
  return seed;
}

// Values and their texts.

FindingValue::FindingValue(std::string name, std::string label, double value, std::string unit,
                           std::optional<double> threshold, std::optional<std::string> comparison)
    : name(std::move(name)),
      label(std::move(label)),
      value(value),
      unit(std::move(unit)),
      threshold(threshold),
      comparison(threshold ? std::optional<std::string>(comparison.value_or(">")) : std::nullopt) {}

std::string FindingValue::valueText() const { return Format::value(value, unit, name); }

// Falls back to ">" even though the constructor always fills comparison with a threshold, because
// from_json reads both fields as written and can yield a threshold without a comparison.
std::optional<std::string> FindingValue::thresholdText() const {
  if (!threshold) {
    return std::nullopt;
  }
  return comparison.value_or(">") + " " + Format::value(*threshold, unit, name);
}

// Confidence.

std::string_view toString(FindingConfidence::Level level) {
  return EnumText::text(confidenceLevelTexts, level, FindingConfidence::Level::estimated);
}

std::optional<FindingConfidence::Level> parseFindingConfidenceLevel(std::string_view text) {
  return EnumText::value(confidenceLevelTexts, text);
}

// JSON forms.

void to_json(Json& json, const FindingPeriod& period) {
  // If JsonCoding::number throws, json is never assigned, so a failed write leaves it as it was.
  // The same holds for every to_json below.
  Json out = Json::object();
  out["start"] = period.start;
  out["end"] = period.end;
  out["ongoing"] = period.ongoing;
  // start and end are integers and cannot be non-finite, so only recordedSeconds goes through the
  // check.
  out["recordedSeconds"] = JsonCoding::number(period.recordedSeconds, "recordedSeconds");
  json = std::move(out);
}

void from_json(const Json& json, FindingPeriod& period) {
  const Json& object = JsonCoding::object(json);
  // All four members are read before the assignment, so a missing or mistyped one throws and
  // period keeps its old value.
  period = FindingPeriod{
      JsonCoding::required<int64_t>(object, "start"),
      JsonCoding::required<int64_t>(object, "end"),
      JsonCoding::required<bool>(object, "ongoing"),
      JsonCoding::required<double>(object, "recordedSeconds"),
  };
}

void to_json(Json& json, const FindingSubject& subject) {
  Json out = Json::object();
  // Written through the to_json overload for Kind, as its word.
  out["kind"] = subject.kind;
  putOptional(out, "name", subject.name);
  putOptional(out, "bundleID", subject.bundleID);
  // The owner is written as its toString word; from_json reads that word back with
  // parseGroupOwner.
  if (subject.owner) {
    out["owner"] = std::string(toString(*subject.owner));
  }
  putOptional(out, "deviceID", subject.deviceID);
  json = std::move(out);
}

void from_json(const Json& json, FindingSubject& subject) {
  const Json& object = JsonCoding::object(json);
  FindingSubject read;
  read.kind = JsonCoding::required<FindingSubject::Kind>(object, "kind");
  read.name = JsonCoding::optional<std::string>(object, "name");
  read.bundleID = JsonCoding::optional<std::string>(object, "bundleID");
  // A missing or null owner leaves it empty. Any other value has to parse, and a failure is
  // rethrown through error.within("owner"). The initial user value is stored only once decoding
  // has overwritten it.
  if (object.contains("owner") && !object.at("owner").is_null()) {
    try {
      GroupOwner owner = GroupOwner::user;
      JsonCoding::decodeEnum(object.at("owner"), owner, parseGroupOwner);
      read.owner = owner;
    } catch (const JsonCoding::DecodingError& error) {
      throw error.within("owner");
    }
  }
  read.deviceID = JsonCoding::optional<std::string>(object, "deviceID");
  subject = std::move(read);
}

void to_json(Json& json, FindingSubject::Kind kind) { json = std::string(toString(kind)); }

void from_json(const Json& json, FindingSubject::Kind& kind) {
  JsonCoding::decodeEnum(json, kind, parseFindingSubjectKind);
}

void to_json(Json& json, const FindingValue& value) {
  Json out = Json::object();
  out["name"] = value.name;
  out["label"] = value.label;
  out["value"] = JsonCoding::number(value.value, "value");
  out["unit"] = value.unit;
  // Threshold and comparison are written independently, so a value filled field by field may carry
  // either one without the other.
  putOptionalNumber(out, "threshold", value.threshold);
  putOptional(out, "comparison", value.comparison);
  json = std::move(out);
}

void from_json(const Json& json, FindingValue& value) {
  const Json& object = JsonCoding::object(json);
  // Field by field, as written: reading does not normalise the comparison.
  FindingValue read;
  read.name = JsonCoding::required<std::string>(object, "name");
  read.label = JsonCoding::required<std::string>(object, "label");
  read.value = JsonCoding::required<double>(object, "value");
  read.unit = JsonCoding::required<std::string>(object, "unit");
  read.threshold = JsonCoding::optional<double>(object, "threshold");
  read.comparison = JsonCoding::optional<std::string>(object, "comparison");
  value = std::move(read);
}

void to_json(Json& json, const FindingConfidence& confidence) {
  Json out = Json::object();
  // The level goes through its to_json overload and is written as its word.
  out["level"] = confidence.level;
  out["reason"] = confidence.reason;
  json = std::move(out);
}

void to_json(Json& json, FindingConfidence::Level level) { json = std::string(toString(level)); }

void from_json(const Json& json, FindingConfidence::Level& level) {
  JsonCoding::decodeEnum(json, level, parseFindingConfidenceLevel);
}

void from_json(const Json& json, FindingConfidence& confidence) {
  const Json& object = JsonCoding::object(json);
  confidence = FindingConfidence{
      JsonCoding::required<FindingConfidence::Level>(object, "level"),
      JsonCoding::required<std::string>(object, "reason"),
  };
}

void to_json(Json& json, const FindingApp& app) {
  Json out = Json::object();
  out["role"] = app.role;
  out["name"] = app.name;
  putOptional(out, "bundleID", app.bundleID);
  out["value"] = JsonCoding::number(app.value, "value");
  out["unit"] = app.unit;
  putOptionalNumber(out, "share", app.share);
  json = std::move(out);
}

void from_json(const Json& json, FindingApp& app) {
  const Json& object = JsonCoding::object(json);
  FindingApp read;
  read.role = JsonCoding::required<std::string>(object, "role");
  read.name = JsonCoding::required<std::string>(object, "name");
  read.bundleID = JsonCoding::optional<std::string>(object, "bundleID");
  read.value = JsonCoding::required<double>(object, "value");
  read.unit = JsonCoding::required<std::string>(object, "unit");
  read.share = JsonCoding::optional<double>(object, "share");
  app = std::move(read);
}

void to_json(Json& json, const FindingProcess& process) {
  Json out = Json::object();
  out["name"] = process.name;
  out["cpuSeconds"] = JsonCoding::number(process.cpuSeconds, "cpuSeconds");
  out["diskWrittenBytes"] = JsonCoding::number(process.diskWrittenBytes, "diskWrittenBytes");
  out["maxFootprintBytes"] = JsonCoding::number(process.maxFootprintBytes, "maxFootprintBytes");
  // pidCount is an integer and needs no finiteness check.
  out["pidCount"] = process.pidCount;
  json = std::move(out);
}

void from_json(const Json& json, FindingProcess& process) {
  const Json& object = JsonCoding::object(json);
  process = FindingProcess{
      JsonCoding::required<std::string>(object, "name"),
      JsonCoding::required<double>(object, "cpuSeconds"),
      JsonCoding::required<double>(object, "diskWrittenBytes"),
      JsonCoding::required<double>(object, "maxFootprintBytes"),
      JsonCoding::required<int64_t>(object, "pidCount"),
  };
}

void to_json(Json& json, const FindingQuery& query) {
  Json out = Json::object();
  out["purpose"] = query.purpose;
  out["sql"] = query.sql;
  json = std::move(out);
}

void from_json(const Json& json, FindingQuery& query) {
  const Json& object = JsonCoding::object(json);
  query = FindingQuery{
      JsonCoding::required<std::string>(object, "purpose"),
      JsonCoding::required<std::string>(object, "sql"),
  };
}

// Members go out in this order and stay in it, since ordered_json keeps insertion order. Nested
// values use the overloads above.
void to_json(Json& json, const Finding& finding) {
  Json out = Json::object();
  out["id"] = finding.id;
  out["rule"] = finding.rule;
  out["title"] = finding.title;
  out["severity"] = finding.severity;
  out["summary"] = finding.summary;
  out["period"] = finding.period;
  out["subject"] = finding.subject;
  out["evidence"] = finding.evidence;
  out["cost"] = finding.cost;
  // Left out when absent; every other member is always written, empty arrays included.
  putOptionalNumber(out, "costWattHours", finding.costWattHours);
  out["relatedApps"] = finding.relatedApps;
  out["relatedProcesses"] = finding.relatedProcesses;
  out["relatedFindings"] = finding.relatedFindings;
  out["advice"] = finding.advice;
  out["confidence"] = finding.confidence;
  out["queries"] = finding.queries;
  json = std::move(out);
}

// Every member but costWattHours is required. The first missing or malformed one throws, and
// finding is assigned only after all have been read.
void from_json(const Json& json, Finding& finding) {
  const Json& object = JsonCoding::object(json);
  Finding read;
  read.id = JsonCoding::required<std::string>(object, "id");
  read.rule = JsonCoding::required<FindingRule>(object, "rule");
  read.title = JsonCoding::required<std::string>(object, "title");
  read.severity = JsonCoding::required<FindingSeverity>(object, "severity");
  read.summary = JsonCoding::required<std::string>(object, "summary");
  read.period = JsonCoding::required<FindingPeriod>(object, "period");
  read.subject = JsonCoding::required<FindingSubject>(object, "subject");
  read.evidence = JsonCoding::required<std::vector<FindingValue>>(object, "evidence");
  read.cost = JsonCoding::required<std::vector<FindingValue>>(object, "cost");
  read.costWattHours = JsonCoding::optional<double>(object, "costWattHours");
  read.relatedApps = JsonCoding::required<std::vector<FindingApp>>(object, "relatedApps");
  read.relatedProcesses = JsonCoding::required<std::vector<FindingProcess>>(object, "relatedProcesses");
  read.relatedFindings = JsonCoding::required<std::vector<std::string>>(object, "relatedFindings");
  read.advice = JsonCoding::required<std::string>(object, "advice");
  read.confidence = JsonCoding::required<FindingConfidence>(object, "confidence");
  read.queries = JsonCoding::required<std::vector<FindingQuery>>(object, "queries");
  finding = std::move(read);
}
