/*
 * Compares two diagnostic report totals field by field and writes one as a JSON object. The keys
 * are written in the same order as `DiagnosticReportTotal::jsonKeys`, so the two lists must change
 * together.
 */
#include "core/reader/DiagnosticReportTotal.h"

#include <utility>

#include "core/reader/ResultEquality.h"

// The five text fields go through the `ResultEquality` helpers, with the optional ones using the
// optional variant. The counts and timestamps use plain `==`.
bool operator==(const DiagnosticReportTotal& a, const DiagnosticReportTotal& b) {
  using ResultEquality::sameText;
  using ResultEquality::sameOptionalText;
  return sameText(a.name, b.name) && sameText(a.kind, b.kind) && sameText(a.origin, b.origin) &&
         sameOptionalText(a.simulatorDevice, b.simulatorDevice) && sameOptionalText(a.simulatorDeviceName, b.simulatorDeviceName) &&
         a.reports == b.reports && a.firstReportedAt == b.firstReportedAt && a.lastReportedAt == b.lastReportedAt &&
         a.sampleCount == b.sampleCount;
}

void to_json(JsonForm::Json& json, const DiagnosticReportTotal& total) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "name", total.name);
  JsonForm::put(object, "kind", total.kind);
  JsonForm::put(object, "origin", total.origin);
  JsonForm::put(object, "simulatorDevice", total.simulatorDevice);
  JsonForm::put(object, "simulatorDeviceName", total.simulatorDeviceName);
  JsonForm::put(object, "reports", total.reports);
  JsonForm::put(object, "firstReportedAt", total.firstReportedAt);
  JsonForm::put(object, "lastReportedAt", total.lastReportedAt);
  JsonForm::put(object, "sampleCount", total.sampleCount);
  // The finished object replaces whatever `json` held before.
  json = std::move(object);
}
