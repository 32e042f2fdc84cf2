#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/storage/Connection.h"

// How a reader opens the collector database without ever writing to it, also
// while the collector writes it in WAL mode, and also where the reader may not
// create files.
namespace ReadOnlyOpen {

enum class Mode {
  // A normal read-only connection taking part in WAL locking.
  shared,
  // Opened with "immutable=1": no locks, WAL content ignored.
  immutable,
};

// The mode to open `path` with. May create empty "-wal" and "-shm" companions
// next to a WAL database. A missing, unreadable or non-WAL file gives `shared`;
// throws `fileSystem` only when creating a needed companion fails for another
// reason than "exists" or "not permitted".
Mode mode(const std::string& path);

// How much of the file a read-only connection maps into memory.
inline constexpr int64_t mappedBytes = int64_t{1} << 30;

// A ready read-only connection (busy timeout 2000 ms, query_only, untrusted
// schema, the file mapped up to mappedBytes) on which a first statement has run. Leaves nothing open when it throws.
std::shared_ptr<Connection> open(const std::string& path, Mode mode);

// Lets go of the connection's mapping of the file; the next page read maps it
// afresh. Every page of the mapping that the connection has read counts in
// the process's resident memory until the mapping goes, once per connection
// that read it, so a long scan releases it after each part. Needs no page of
// the connection in use (every statement reset or finalized), else does
// nothing; leaves any transaction as it is. A failure only leaves the
// mapping as it was.
void releaseMapping(Connection& connection) noexcept;

// "file:" + the path percent-encoded byte by byte + "?immutable=1".
std::string immutableURI(std::string_view path);

}  // namespace ReadOnlyOpen
