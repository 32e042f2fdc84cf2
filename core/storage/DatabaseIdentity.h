#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/storage/Connection.h"

// How each of our SQLite databases is recognised and built: the file header
// read without a descriptor of our own, the identity check of application id
// and schema version, and the loop that applies schema steps.
namespace DatabaseIdentity {

// What a file of one of our databases must say about itself, and the
// migration steps that build its schema.
struct Expected {
  int64_t applicationID = 0;
  // The newest schema version this build reads and writes: the number of steps.
  int64_t supportedVersion = 0;
  // Entry k - 1 turns a file at version k - 1 into version k.
  const std::vector<std::string>& (*migrations)() = nullptr;
};

// An SQLite file's first 100 bytes.
using Header = std::array<unsigned char, 100>;

// Reads the first bytes of the connection's main database file into `out`
// through SQLite's own file handle. Opening and closing a descriptor of our
// own would drop every POSIX lock this process holds on the file. False
// when fewer bytes than asked for could be read.
bool readFileStart(Connection& connection, std::span<unsigned char> out);

// A read-only connection to the file on which no statement is to run, to
// read its header and size through: nothing is created beside the file (no
// "-wal", no "-shm") and nothing is written. Null when the file cannot be
// opened.
std::shared_ptr<Connection> headerConnection(const std::string& path);

// The first 100 bytes of the connection's main file; none when it holds fewer.
std::optional<Header> fileHeader(Connection& connection);

// The file's first 100 bytes, read through a header connection of its own.
// None when the file cannot be opened or holds fewer bytes.
std::optional<Header> fileHeader(const std::string& path);

// Whether the bytes begin with the SQLite header text "SQLite format 3" and NUL.
bool hasSQLiteMagic(std::span<const unsigned char> header);

// The application id in a file's first 100 bytes when they hold an SQLite
// header (the 16 bytes "SQLite format 3" and NUL), else none.
std::optional<uint32_t> headerApplicationID(std::span<const unsigned char> header);

// The user version in a file's first 100 bytes when they hold an SQLite
// header, else none.
std::optional<int64_t> headerUserVersion(std::span<const unsigned char> header);

// Refuses a file from its header alone, before anything is opened that could
// create or write a file: `notAQuillmereDatabase` when it names another
// application, `unsupportedSchemaVersion` when it names ours at a version
// above the supported one. A header without an application id (a new file,
// whose identity may still be in its write-ahead log) or without the SQLite
// header text passes: the full identity check decides.
void requireHeaderIdentity(std::span<const unsigned char> header, const std::string& path, const Expected& expected);

// Whether the bytes hold the SQLite header text but header values no SQLite
// writes: a page size that is not a power of two from 512 to 65536, file
// format versions other than 1 and 2, payload fractions other than 64, 32
// and 32, or more than 32 bytes reserved in a 512-byte page. SQLite refuses
// such a file as "not a database"; its page size cannot be trusted either.
bool hasDamagedHeader(std::span<const unsigned char> header);

// Throws `sqlite` with code 11 (SQLITE_CORRUPT) when the connection's main
// file holds an SQLite header with damaged values ("the header is damaged",
// see hasDamagedHeader), or an SQLite header and ends inside a page: SQLite only ever writes
// whole pages, so such a file was cut short (a full disk, a copy broken off)
// and its last pages are damaged; unless a write-ahead log with frames lies
// beside it, which may still complete the file. Cheap: reads the header and
// the size through SQLite's own file handle, like readFileStart.
void requireWholePages(Connection& connection);

// The same, and also when SQLite's quick check of every page finds a fault.
// Reads the whole file; writes nothing.
void requireIntact(Connection& connection);

// The same, with the quick check given at most `limit`: true when it ran to
// its end, false when the limit cut it short (the pages it reached were
// sound). Used where a large file must not hold up a start for long.
bool requireIntactWithin(Connection& connection, std::chrono::milliseconds limit);

// The error of a first read of the file at `path`, with a file SQLite finds
// no database in (SQLITE_NOTADB: no SQLite header, as in a text file) taken
// for what it is, another program's file: `notAQuillmereDatabase`, as for
// another program's SQLite database. Any other error as it is.
StoreError withForeignFiles(const StoreError& error, const std::string& path);

// The integer of a one-row query, or 0 when it returns no row.
int64_t singleInteger(Connection& connection, const std::string& sql);

// The file's schema version, 0 for an empty database (no schema objects, no
// application id). Throws `notAQuillmereDatabase` for a file of another
// program (one that is no SQLite database at all included: withForeignFiles)
// or one with the application id at version 0, or a version below 0, which
// no build of ours writes, or a schema other than the one the steps build at
// its version (OwnSchema::require), and `unsupportedSchemaVersion` for a
// version above `supportedVersion`. Writes nothing.
int64_t verifiedSchemaVersion(Connection& connection, const std::string& path, const Expected& expected);

// Applies the missing steps, one IMMEDIATE transaction each, and returns the
// versions applied in order. A failing step is rolled back; earlier ones stay.
std::vector<int64_t> migrate(Connection& connection, const std::string& path, const Expected& expected);

}  // namespace DatabaseIdentity
