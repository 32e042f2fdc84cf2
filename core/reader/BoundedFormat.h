#pragma once

#include <cstdint>

#include <sqlite3.h>

// SQLite's printf (and its other name, format) repeats a %c character once
// per unit of precision even after its text has passed the length limit, so
// one call with a precision of two billion runs for seconds where no
// progress check can stop it. A reader's connection carries a bounded form
// of both: a %c precision above the connection's length limit gives NULL at
// once, as SQLite's own gives NULL for a text over the limit after all that
// work; everything else is done by SQLite's own function, on a private
// in-memory connection with the same length limit.
namespace BoundedFormat {

// Puts the bounded printf and format on the connection, in place of
// SQLite's. Returns SQLite's result code.
int install(sqlite3* handle);

// True when a %c conversion of the format (the first of `values`) has a
// precision above `limit`, with the arguments taken as SQLite's printf
// takes them.
bool hasHugeCharacterPrecision(int count, sqlite3_value** values, int64_t limit);

}  // namespace BoundedFormat
