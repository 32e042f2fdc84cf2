/*
 * Serializes a TierSpan as one JSON object, with keys written in the order of TierSpan::jsonKeys.
 */
#include "core/reader/TierSpan.h"

void to_json(JsonForm::Json& json, const TierSpan& span) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "tier", span.tier);
  JsonForm::put(object, "rows", span.rows);
  JsonForm::put(object, "samples", span.samples);
  JsonForm::put(object, "recordedSeconds", span.recordedSeconds);
  JsonForm::put(object, "from", span.from);
  JsonForm::put(object, "until", span.until);
  json = std::move(object);
}
