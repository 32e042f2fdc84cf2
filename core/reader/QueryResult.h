#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/reader/JsonForm.h"

// One cell of a guarded query's result, by its storage class in that row. A
// BLOB arrives as text: its bytes in lower-case hexadecimal.
struct QueryValue {
  std::variant<std::monostate, int64_t, double, std::string> value;

  static QueryValue null() { return QueryValue{}; }
  static QueryValue integer(int64_t number) { return QueryValue{number}; }
  static QueryValue real(double number) { return QueryValue{number}; }
  static QueryValue text(std::string text) { return QueryValue{std::move(text)}; }

  bool isNull() const { return std::holds_alternative<std::monostate>(value); }

  // Same case and value: numbers numerically (not-a-number equals nothing),
  // texts by canonical equivalence.
  friend bool operator==(const QueryValue& a, const QueryValue& b);
};

// A bare JSON value: null, an integer, a number, or a string. A real that is
// not finite is written as the string "inf", "-inf" or "nan".
void to_json(JsonForm::Json& json, const QueryValue& value);

// The columns and rows of a guarded query.
struct QueryResult {
  // Result column names in order; a column without a name gives "".
  std::vector<std::string> columns;
  // One value per column, in column order.
  std::vector<std::vector<QueryValue>> rows;
  // True when the statement had at least one more row than `rows` holds.
  bool truncated = false;

  static constexpr std::array<std::string_view, 3> jsonKeys{"columns", "rows", "truncated"};

  // Column names compare by canonical equivalence.
  friend bool operator==(const QueryResult& a, const QueryResult& b);
};

void to_json(JsonForm::Json& json, const QueryResult& result);
