#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/Connection.h"

// Whether a database's schema is exactly the one our own migration steps
// build. A file from elsewhere may carry the right identity and version over
// objects of its own: a view in place of a table, a trigger, a view that
// reads without end. SQLite runs such definitions inside our own reads, so a
// file is refused before any of its rows is read unless every object in its
// schema (type, name, table and definition) is one the steps make at its
// version, and none is missing.
namespace OwnSchema {

// Throws `notAQuillmereDatabase` for `path` unless the connection's main
// schema holds exactly what the first `version` of `steps` make, besides the
// tables SQLite itself adds (sqlite_stat1, sqlite_stat4, sqlite_sequence) in
// SQLite's own form. Definitions compare with white space outside quoted
// text collapsed (see normalized). Reads sqlite_schema once; the objects of
// each version are worked out once per process, by running the steps on an
// empty database in memory.
void require(Connection& connection, const std::string& path, const std::vector<std::string>& steps,
             int64_t version);

// The definition with every run of white space outside quotes ('', "", ``
// and []) made one space, and none at either end.
std::string normalized(std::string_view sql);

}  // namespace OwnSchema
