#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/storage/Connection.h"
#include "core/storage/DatabaseIdentity.h"

// How a reader opens the collector database without ever writing to it, also
// while the collector writes it in WAL mode, and also where the reader may not
// create files.
namespace ReadOnlyOpen {

// How long the statements of one read of the tool or the app (one
// question: a summary, a report, the findings of a period) may run on its
// connections. Far above what a busy week of history takes, even on a slow,
// loaded machine under the sanitizers; a file whose reads run without end
// stops here with `queryTimedOut`.
inline constexpr std::chrono::milliseconds readTimeLimit{60000};

enum class Mode {
  // A normal read-only connection taking part in WAL locking.
  shared,
  // Opened with "immutable=1": no locks, WAL content ignored.
  immutable,
};

// Checks that may refuse a file, run on a connection to it; see `mode`.
using Check = std::function<void(Connection&)>;

// The mode to open `path` with. May create empty "-wal" and "-shm" companions
// next to a WAL database, but never beside a file it refuses first: a
// damaged header or a file cut short (DatabaseIdentity::requireWholePages),
// a header that names another application or a newer schema than
// `expected`'s (when given; DatabaseIdentity::requireHeaderIdentity), and,
// where a companion is to be made, whatever `beforeCompanions` throws. That
// check runs on the file opened "immutable", which is the whole database
// while its log holds no frames; a damaged-page verdict it gives is not
// trusted when the file or its companions changed meanwhile (a writer
// started), and the connection opened afterwards is to decide under
// SQLite's locks. A missing, unreadable or non-WAL file gives `shared`;
// throws `fileSystem` only when creating a needed companion fails for
// another reason than "exists" or "not permitted".
Mode mode(const std::string& path, const std::optional<DatabaseIdentity::Expected>& expected = std::nullopt,
          const Check& beforeCompanions = nullptr);

// A ready read-only connection (busy timeout 2000 ms, query_only, untrusted
// schema, pages read into its own page cache rather than mapped, temporary
// files that a TemporaryFileBudget can bound) on which a first statement has
// run: a file that is no SQLite database at all is refused there as
// `notAQuillmereDatabase` (DatabaseIdentity::withForeignFiles). Leaves
// nothing open when it throws.
std::shared_ptr<Connection> open(const std::string& path, Mode mode);

// The write-ahead log and its index beside a database file (its path with
// links resolved), each none while there is none, else its inode and last
// status change: one that went, came, was made anew or was written changes
// them. The last writer to close a database removes both.
struct Companions {
  using Mark = std::optional<std::tuple<uint64_t, uint64_t, int64_t, int64_t>>;
  Mark wal;
  Mark shm;

  bool bothThere() const { return wal.has_value() && shm.has_value(); }
  friend bool operator==(const Companions&, const Companions&) = default;
};
Companions companions(const std::string& realPath);

// "file:" + the path percent-encoded byte by byte + "?immutable=1".
std::string immutableURI(std::string_view path);

}  // namespace ReadOnlyOpen
