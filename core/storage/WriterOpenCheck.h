#pragma once

#include <chrono>
#include <string>

// The checks that may refuse a database file, made before the store writer
// opens it for writing: on a connection that can write nothing (the file
// read-only, its write-ahead log read as it lies, its shared-memory index
// left untouched), so that a file refused here, its "-wal" and its "-shm" are
// byte for byte as they were. A read-write connection would merge the log
// into the file and delete it when it closes. (A log with frames but without
// its index, as a copy may leave it, cannot be read without making the index:
// that file is left to the writer's own checks.)
namespace WriterOpenCheck {

// The quick check's time limit at open.
inline constexpr std::chrono::milliseconds intactCheckLimit{5000};

// Throws what the writer's own open would: `sqlite` 11 for a file cut short
// or found damaged by SQLite's quick check, `sqlite` 26 for a file that is
// not a database, `notAQuillmereDatabase` and `unsupportedSchemaVersion`.
// Returns false when the quick check ran out of `limit` before its end (the
// pages it reached were sound), else true. A missing or empty file passes.
bool require(const std::string& path, std::chrono::milliseconds limit = intactCheckLimit);

}  // namespace WriterOpenCheck
