#pragma once

#include <cstdint>
#include <string_view>

#include "core/reader/QueryResult.h"
#include "core/storage/Connection.h"

// Runs one read-only statement that comes from outside the program (a user
// or a coding agent) on a reader's connection. Fences around it: exactly one
// statement; an authorizer that allows only reading, a fixed list of
// harmless PRAGMAs and functions other than those that load code or reach
// outside the database; SQLite's read-only check; a deadline on the uptime
// clock; a row cap; a budget for the temporary files SQLite writes while it
// sorts or groups (the connection must have been opened with
// TemporaryFileBudget's VFS, as ReadOnlyOpen opens it); and, for one huge
// value, a lowered length limit, a column limit and a cap on the bytes
// converted into the result (the reader's connection also carries a bounded
// printf, see BoundedFormat).
//
// A guard is made for one query and shared with the SQLite callbacks. After
// the query, failed or not, the connection is exactly as before: no
// authorizer, no transaction, its own limits and its own deadline's progress
// check, if any (every connection is in SQLite's defensive mode already).
class QueryGuard {
 public:
  // The longest string or blob a guarded statement may build.
  static constexpr int lengthLimitBytes = 1024 * 1024;
  // The most columns a guarded statement may have; above the widest table
  // of the collector database, whose definition SQLite may have to parse.
  static constexpr int columnLimit = 100;
  // The most bytes of text (blobs as hexadecimal) one result may hold.
  static constexpr uint64_t resultLimitBytes = 16 * 1024 * 1024;
  // The most bytes the statement's temporary files may hold at once.
  static constexpr uint64_t temporaryLimitBytes = 256 * 1024 * 1024;
  // SQLite calls the progress handler every this many instructions.
  static constexpr int progressInstructions = 1000;

  explicit QueryGuard(uint64_t deadlineNs) : deadlineNs_(deadlineNs) {}
  QueryGuard(const QueryGuard&) = delete;
  QueryGuard& operator=(const QueryGuard&) = delete;

  // Runs `sql` with at most `maxRows` rows converted. Throws StoreError:
  // `invalidArgument` for a negative row cap, `queryRejected` for text that
  // is not exactly one allowed read-only statement, a result over the byte
  // cap or temporary files over theirs, `queryTimedOut` with `timeLimitSeconds` once the deadline has
  // passed, `sqlite` for other SQLite failures, `closed` on a closed
  // connection.
  // `temporaryBudgetBytes` bounds the statement's temporary files.
  static QueryResult run(Connection& connection, std::string_view sql, int64_t maxRows, double timeLimitSeconds,
                         uint64_t temporaryBudgetBytes = temporaryLimitBytes);

  // The uptime clock in nanoseconds (it stops while the machine sleeps).
  static uint64_t uptimeNs();
  // Now plus the limit: 0 for a limit that is not positive or not a number,
  // saturated where it does not fit.
  static uint64_t deadline(double timeLimitSeconds);

  uint64_t deadlineNs() const { return deadlineNs_; }
  bool allowedPragma() const { return allowedPragma_; }
  // Set when the authorizer has denied an action during this query.
  bool deniedAction() const { return deniedAction_; }
  bool isPastDeadline() const { return uptimeNs() > deadlineNs_; }

  // The authorizer's decision for one action (SQLITE_OK or SQLITE_DENY);
  // notes an allowed PRAGMA and any denial.
  int authorize(int action, const char* first, const char* second);

 private:
  static int decide(int action, const char* first, const char* second);

  uint64_t deadlineNs_;
  bool allowedPragma_ = false;
  bool deniedAction_ = false;
};
