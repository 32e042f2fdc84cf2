/*
 * Gives query cells and results their equality and JSON forms. Cells first compare by which
 * alternative they hold, then texts by canonical equivalence and numbers by value. Results also
 * compare their column names, rows and truncation flag.
 */
#include "core/reader/QueryResult.h"

#include <algorithm>
#include <cmath>

#include "base/UnicodeText.h"

bool operator==(const QueryValue& a, const QueryValue& b) {
  // An integer and a real are never equal, not even 1 and 1.0, because they hold different
  // alternatives.
  if (a.value.index() != b.value.index()) {
    return false;
  }
  if (const auto* text = std::get_if<std::string>(&a.value)) {
    return UnicodeText::canonicallyEqual(*text, std::get<std::string>(b.value));
  }
  // Doubles compare with ==, so NaN equals nothing, not even itself.
  return a.value == b.value;
}

void to_json(JsonForm::Json& json, const QueryValue& value) {
  struct Writer {
    JsonForm::Json& json;
    void operator()(std::monostate) const { json = nullptr; }
    void operator()(int64_t number) const { json = number; }
    // JSON has no number for infinities or NaN, so those are written as strings.
    void operator()(double number) const {
      if (std::isnan(number)) {
        json = "nan";
      } else if (std::isinf(number)) {
        json = number > 0 ? "inf" : "-inf";
      } else {
        json = number;
      }
    }
    void operator()(const std::string& text) const { json = text; }
  };
  std::visit(Writer{json}, value.value);
}

bool operator==(const QueryResult& a, const QueryResult& b) {
  // The four-iterator std::equal also requires both lists to have the same length.
  return std::equal(a.columns.begin(), a.columns.end(), b.columns.begin(), b.columns.end(),
                    [](const std::string& x, const std::string& y) { return UnicodeText::canonicallyEqual(x, y); }) &&
         a.rows == b.rows && a.truncated == b.truncated;
}

void to_json(JsonForm::Json& json, const QueryResult& result) {
  JsonForm::Json object = JsonForm::object();
  JsonForm::put(object, "columns", result.columns);
  JsonForm::put(object, "rows", result.rows);
  JsonForm::put(object, "truncated", result.truncated);
  json = std::move(object);
}
