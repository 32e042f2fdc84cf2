#include "core/findings/FindingsReport.h"

#include "core/findings/JsonCoding.h"

using JsonCoding::Json;

void to_json(Json& json, const FindingsReport& report) {
  json = Json::object();
  json["since"] = report.since;
  json["until"] = report.until;
  json["sampleCount"] = report.sampleCount;
  json["recordedSeconds"] = JsonCoding::number(report.recordedSeconds, "recordedSeconds");
  if (report.firstSampleAt) {
    json["firstSampleAt"] = *report.firstSampleAt;
  }
  if (report.lastSampleAt) {
    json["lastSampleAt"] = *report.lastSampleAt;
  }
  json["samplesWithAppTotals"] = report.samplesWithAppTotals;
  json["findings"] = report.findings;
  json["rules"] = report.rules;
  json["thresholds"] = report.thresholds;
}

void from_json(const Json& json, FindingsReport& report) {
  const Json& object = JsonCoding::object(json);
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
