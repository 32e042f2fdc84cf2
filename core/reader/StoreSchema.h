#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/reader/JsonForm.h"

// A database's own table definitions with the program's guide to them.
struct StoreSchema {
  // PRAGMA user_version (0 when it gives no row).
  int64_t version = 0;
  // Every stored definition of sqlite_schema in rowid order, each followed by
  // ";", separated by a blank line.
  std::string ddl;
  // The database guide (DatabaseGuide::text()).
  std::string guide;

  static constexpr std::array<std::string_view, 3> jsonKeys{"version", "ddl", "guide"};

  // `ddl`, two line feeds and `guide`.
  std::string text() const { return ddl + "\n\n" + guide; }

  // Texts compare by canonical equivalence.
  friend bool operator==(const StoreSchema& a, const StoreSchema& b);
};

void to_json(JsonForm::Json& json, const StoreSchema& schema);
