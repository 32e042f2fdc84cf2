/*
 * Converts a FindingsReport to and from a JSON object with one key per field. firstSampleAt and
 * lastSampleAt are written only when present and read back as empty when their key is absent.
 * Findings, rules and thresholds are coded by their own JSON conversions.
 */
#include "core/findings/FindingsReport.h"

#include "core/findings/JsonCoding.h"

using JsonCoding::Json;

void to_json(Json& json, const FindingsReport& report) {
  Json out = Json::object();
  out["since"] = report.since;
  out["until"] = report.until;
  out["sampleCount"] = report.sampleCount;
  out["recordedSeconds"] = JsonCoding::number(report.recordedSeconds, "recordedSeconds");
  if (report.firstSampleAt) {
    out["firstSampleAt"] = *report.firstSampleAt;
  }
  if (report.lastSampleAt) {
    out["lastSampleAt"] = *report.lastSampleAt;
  }
  out["samplesWithAppTotals"] = report.samplesWithAppTotals;
  out["findings"] = report.findings;
  out["rules"] = report.rules;
  out["thresholds"] = report.thresholds;
  // The object is built in `out` and assigned at the end, so `json` is replaced whole.
  json = std::move(out);
}

void from_json(const Json& json, FindingsReport& report) {
  const Json& object = JsonCoding::object(json);
  // Fields are read into a fresh report that is moved in only after every key is read, so `report`
  // keeps its old value if any read throws.
  FindingsReport read;
  read.since = JsonCoding::required<int64_t>(object, "since");
  read.until = JsonCoding::required<int64_t>(object, "until");
  read.sampleCount = JsonCoding::required<int64_t>(object, "sampleCount");
  read.recordedSeconds = JsonCoding::required<double>(object, "recordedSeconds");
  read.firstSampleAt = JsonCoding::optional<int64_t>(object, "firstSampleAt");
  read.lastSampleAt = JsonCoding::optional<int64_t>(object, "lastSampleAt");
  read.samplesWithAppTotals = JsonCoding::required<int64_t>(object, "samplesWithAppTotals");
  read.findings = JsonCoding::required<std::vector<Finding>>(object, "findings");
  read.rules = JsonCoding::required<std::vector<FindingRule>>(object, "rules");
  read.thresholds = JsonCoding::required<FindingsConfiguration>(object, "thresholds");
  report = std::move(read);
}
