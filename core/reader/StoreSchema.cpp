/*
 * Compares schemas by version and by canonical Unicode equality of the ddl and guide texts, and
 * writes a schema as a JSON object with version, ddl and guide keys.
 */
#include "core/reader/StoreSchema.h"

#include "base/UnicodeText.h"

bool operator==(const StoreSchema& a, const StoreSchema& b) {
  return a.version == b.version && UnicodeText::canonicallyEqual(a.ddl, b.ddl) &&
         UnicodeText::canonicallyEqual(a.guide, b.guide);
}

void to_json(JsonForm::Json& json, const StoreSchema& schema) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "version", schema.version);
  JsonForm::put(object, "ddl", schema.ddl);
  JsonForm::put(object, "guide", schema.guide);
  json = std::move(object);
}
