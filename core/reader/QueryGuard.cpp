/*
 * Runs one statement from outside the program inside a set of fences. run checks its arguments and
 * then sets up, in this order, the guard that holds the deadline, a temporary file budget, and
 * Fences, which puts limits, the authorizer and the progress handler on the connection. execute
 * then prepares exactly one statement, refuses it if it would write, and steps its rows through
 * Converter, which caps the bytes converted and checks the deadline. run turns SQLite failures
 * into refusals or timeouts. Locals are destroyed in reverse order, so the statement is finalized,
 * then the fences come down, and only after that do the budget and the guard go.
 */
#include "core/reader/QueryGuard.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/reader/Format.h"
#include "core/storage/TemporaryFileBudget.h"

namespace {

// Lets unique_ptr finalize a prepared statement on every exit, including a throw, so no statement
// outlives execute and the fences come down after it.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string lowerCased(const char* text) {
  std::string lower = text != nullptr ? text : "";
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
  return lower;
}

// PRAGMAs that describe the schema or check the file: allowed with or without an argument.
const std::unordered_set<std::string>& schemaPragmas() {
  static const std::unordered_set<std::string> names{
      "table_info",    "table_xinfo",   "table_list",   "index_list",    "index_info",
      "index_xinfo",   "foreign_key_list", "database_list", "collation_list", "function_list",
      "pragma_list",   "compile_options",  "integrity_check", "quick_check"};
  return names;
}

// PRAGMAs that would set a value with an argument: allowed only to read it.
const std::unordered_set<std::string>& valuePragmas() {
  static const std::unordered_set<std::string> names{"user_version", "application_id", "schema_version",
                                                     "data_version", "page_count",     "page_size",
                                                     "freelist_count", "encoding",     "journal_mode"};
  return names;
}

// Functions that load code, change the process's state or reach files
// outside the database, whatever else is allowed.
const std::unordered_set<std::string>& deniedFunctions() {
  static const std::unordered_set<std::string> names{"load_extension", "fts3_tokenizer", "readfile", "writefile",
                                                     "edit"};
  return names;
}

// SQLite's authorizer hook, whose context is the guard given in Fences. The last two strings are
// ignored. Without a guard every action is denied.
int authorizerCallback(void* context, int action, const char* first, const char* second, const char*, const char*) {
  auto* guard = static_cast<QueryGuard*>(context);
  return guard != nullptr ? guard->authorize(action, first, second) : SQLITE_DENY;
}

// A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT, which run reports as a
// timeout once the deadline has passed. Without a guard the statement is stopped at once.
int progressCallback(void* context) {
  const auto* guard = static_cast<const QueryGuard*>(context);
  return guard == nullptr || guard->isPastDeadline() ? 1 : 0;
}

// Puts the fences of one query on the connection and takes all of them down
// again when it goes away, after the query's statements are finalized.
class Fences {
 public:
  Fences(Connection& connection, QueryGuard& guard) : connection_(connection), handle_(connection.handle()) {
    sqlite3* handle = handle_;
    // A negative new value only reads the current limit, so these calls save the connection's own
    // limits for the destructor to restore.
    lengthBefore_ = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1);
    columnsBefore_ = sqlite3_limit(handle, SQLITE_LIMIT_COLUMN, -1);
    // The sorter on the calling thread, where the temporary file budget is.
    workersBefore_ = sqlite3_limit(handle, SQLITE_LIMIT_WORKER_THREADS, 0);
    // std::min keeps a connection that is already stricter than the guard just as strict.
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, std::min(lengthBefore_, QueryGuard::lengthLimitBytes));
    sqlite3_limit(handle, SQLITE_LIMIT_COLUMN, std::min(columnsBefore_, QueryGuard::columnLimit));
    // The authorizer is consulted while statements are prepared, so it must be installed before
    // execute prepares the SQL.
    sqlite3_set_authorizer(handle, authorizerCallback, &guard);
    // A connection has a single progress handler, so this one replaces any handler set for the
    // connection's own deadline.
    sqlite3_progress_handler(handle, QueryGuard::progressInstructions, progressCallback, &guard);
  }

  ~Fences() {
    // The connection's own deadline, if it has one, watches its statements again.
    connection_.setDeadline(connection_.deadline());
    sqlite3_set_authorizer(handle_, nullptr, nullptr);
    // Rolls back any transaction still open, so the connection returns to autocommit mode whether
    // the query succeeded or failed.
    if (sqlite3_get_autocommit(handle_) == 0) {
      sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_limit(handle_, SQLITE_LIMIT_COLUMN, columnsBefore_);
    sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, lengthBefore_);
    sqlite3_limit(handle_, SQLITE_LIMIT_WORKER_THREADS, workersBefore_);
  }

  Fences(const Fences&) = delete;
  Fences& operator=(const Fences&) = delete;

 private:
  Connection& connection_;
  sqlite3* handle_;
  int lengthBefore_ = 0;
  int columnsBefore_ = 0;
  int workersBefore_ = 0;
};

// Converts the cells of the result, within the byte cap and the deadline.
class Converter {
 public:
  Converter(const QueryGuard& guard, double timeLimitSeconds) : guard_(guard), timeLimitSeconds_(timeLimitSeconds) {}

  // Converting a cell happens outside sqlite3_step, where the progress handler does not reach, so
  // the deadline is checked again for every cell.
  QueryValue convert(sqlite3_stmt* statement, int column) {
    checkDeadline();
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        return QueryValue::integer(sqlite3_column_int64(statement, column));
      case SQLITE_FLOAT:
        return QueryValue::real(sqlite3_column_double(statement, column));
      case SQLITE_TEXT: {
        // The text pointer is taken before the byte count so that the count describes the same
        // form of the value.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int count = sqlite3_column_bytes(statement, column);
        // Empty text and empty blobs both become an empty text and cost nothing against the cap.
        if (bytes == nullptr || count <= 0) {
          return QueryValue::text("");
        }
        // The stored byte count is charged before invalid UTF-8 is replaced.
        spend(static_cast<uint64_t>(count));
        return QueryValue::text(UnicodeText::replacingInvalidUtf8(std::string_view(bytes, static_cast<size_t>(count))));
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        const int count = sqlite3_column_bytes(statement, column);
        if (bytes == nullptr || count <= 0) {
          return QueryValue::text("");
        }
        // Hexadecimal needs two characters per byte, so a 1000-byte blob is charged 2000 bytes.
        spend(2 * static_cast<uint64_t>(count));
        return QueryValue::text(hex(bytes, static_cast<size_t>(count)));
      }
      default:
        // The remaining storage class, NULL, becomes a null cell.
        return QueryValue::null();
    }
  }

 private:
  void checkDeadline() const {
    if (guard_.isPastDeadline()) {
      throw StoreError::queryTimedOut(timeLimitSeconds_);
    }
  }

  // The sum saturates instead of wrapping around. The cap is tested after adding, so a result of
  // exactly resultLimitBytes still passes.
  void spend(uint64_t bytes) {
    converted_ = Numeric::saturatingAdd(converted_, bytes);
    if (converted_ > QueryGuard::resultLimitBytes) {
      throw StoreError::queryRejected("the result would hold more than " +
                                      std::to_string(QueryGuard::resultLimitBytes) + " bytes of text");
    }
  }

  // Writes the high nibble and then the low one, so byte 0xA5 becomes "a5". The deadline is
  // checked at indexes 65535, 131071 and so on, so a blob near the length limit cannot be
  // converted without a check.
  std::string hex(const unsigned char* bytes, size_t count) const {
    static constexpr char digits[] = "0123456789abcdef";
    static constexpr size_t chunk = 64 * 1024;
    std::string text;
    text.reserve(2 * count);
    for (size_t index = 0; index < count; ++index) {
      if (index % chunk == chunk - 1) {
        checkDeadline();
      }
      text += digits[bytes[index] >> 4];
      text += digits[bytes[index] & 0x0F];
    }
    return text;
  }

  const QueryGuard& guard_;
  double timeLimitSeconds_;
  uint64_t converted_ = 0;
};

// The statement's rows, at most maxRows of them converted.
QueryResult execute(Connection& connection, const QueryGuard& guard, std::string_view sql, int64_t maxRows,
                    double timeLimitSeconds) {
  sqlite3* handle = connection.handle();
  // sqlite3_prepare_v3 takes the length as an int.
  if (sql.size() > static_cast<size_t>(INT_MAX)) {
    throw StoreError::sqlite(SQLITE_TOOBIG, "statement too long");
  }
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // The explicit byte length means the SQL needs no terminator. run has already refused NUL bytes,
  // which would otherwise end the text early.
  int result = sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()), 0, &raw, &tail);
  // Wrapped at once so the statement is finalized even when one of the checks below throws.
  StatementHandle statement(raw);
  if (result != SQLITE_OK) {
    throw connection.error(result);
  }
  // Text holding only whitespace or comments prepares successfully but yields no statement.
  if (statement == nullptr) {
    throw StoreError::queryRejected("no statement");
  }
  const char* end = sql.data() + sql.size();
  // Whatever follows the first statement is prepared as well, and the query is refused if that
  // text fails to prepare or yields a statement. So "SELECT 1; SELECT 2" is refused, while "SELECT
  // 1; -- note" passes.
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* rest = nullptr;
    result = sqlite3_prepare_v3(handle, tail, static_cast<int>(end - tail), 0, &rest, nullptr);
    const StatementHandle remainder(rest);
    if (result != SQLITE_OK || remainder != nullptr) {
      throw StoreError::queryRejected("only one statement is allowed");
    }
  }
  if (sqlite3_stmt_readonly(statement.get()) == 0 && !guard.allowedPragma()) {
    throw StoreError::queryRejected("the statement would change the database");
  }

  QueryResult query;
  const int columns = sqlite3_column_count(statement.get());
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement.get(), column);
    query.columns.push_back(name != nullptr ? UnicodeText::replacingInvalidUtf8(name) : std::string());
  }
  Converter converter(guard, timeLimitSeconds);
  while (true) {
    result = sqlite3_step(statement.get());
    if (result == SQLITE_DONE) {
      break;
    }
    if (result != SQLITE_ROW) {
      throw connection.error(result);
    }
    // The cap is tested only once a further row exists, so truncated means a row was really left
    // out. With maxRows 2 and three rows, the third step sets it. With exactly two rows,
    // SQLITE_DONE ends the loop and truncated stays false.
    if (query.rows.size() >= static_cast<uint64_t>(maxRows)) {
      query.truncated = true;
      break;
    }
    std::vector<QueryValue> row;
    row.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      row.push_back(converter.convert(statement.get(), column));
    }
    query.rows.push_back(std::move(row));
  }
  return query;
}

}  // namespace

uint64_t QueryGuard::uptimeNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds and nanoseconds are combined into one nanosecond count.
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t QueryGuard::deadline(double timeLimitSeconds) {
  // A NaN fails the test against 0 and gets a limit of 0, which makes the deadline now, so the
  // query times out at the first check after the clock moves. A limit of 2.5 gives now plus
  // 2500000000 ns.
  const uint64_t limitNs = timeLimitSeconds > 0 ? Numeric::clampToUInt64(timeLimitSeconds * 1e9) : 0;
  return Numeric::saturatingAdd(uptimeNs(), limitNs);
}

// Any denial is remembered, even if SQLite later reports the failure as a plain error, so that run
// can report it as a refusal.
int QueryGuard::authorize(int action, const char* first, const char* second) {
  const int decision = decide(action, first, second);
  if (decision == SQLITE_DENY) {
    deniedAction_ = true;
  } else if (action == SQLITE_PRAGMA) {
    allowedPragma_ = true;
  }
  return decision;
}

int QueryGuard::decide(int action, const char* first, const char* second) {
  switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      return deniedFunctions().contains(lowerCased(second)) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
      const std::string name = lowerCased(first);
      const bool allowed = schemaPragmas().contains(name) || (valuePragmas().contains(name) && second == nullptr);
      return allowed ? SQLITE_OK : SQLITE_DENY;
    }
    default:
      return SQLITE_DENY;
  }
}

QueryResult QueryGuard::run(Connection& connection, std::string_view sql, int64_t maxRows, double timeLimitSeconds,
                            uint64_t temporaryBudgetBytes) {
  if (maxRows < 0) {
    throw StoreError::invalidArgument("maxRows must not be negative");
  }
  // A NUL would end the text that SQLite sees and hide what follows it from the one-statement
  // check.
  if (sql.find('\0') != std::string_view::npos) {
    throw StoreError::queryRejected("the SQL contains a NUL byte");
  }
  if (!connection.isOpen()) {
    throw StoreError::closed();
  }
  // Declared before the fences so that it outlives them, because the callbacks hold its address
  // until the Fences destructor removes them.
  QueryGuard guard(deadline(timeLimitSeconds));
  // Outlives the statement, whose temporary files it counts.
  const TemporaryFileBudget temporaryFiles(temporaryBudgetBytes);
  const Fences fences(connection, guard);
  try {
    return execute(connection, guard, sql, maxRows, timeLimitSeconds);
  } catch (const StoreError& error) {
    // Only SQLite failures are translated. Other StoreErrors, such as the byte cap or a timeout
    // raised by Converter, pass through unchanged.
    const auto* failure = error.as<StoreError::Sqlite>();
    if (failure == nullptr) {
      throw;
    }
    // SQLite reports a denied function as a plain error ("not authorized to
    // use function: ..."); it is a refusal all the same.
    if (failure->code == SQLITE_READONLY || failure->code == SQLITE_AUTH || guard.deniedAction()) {
      throw StoreError::queryRejected(failure->message);
    }
    // Masking to the low byte also matches extended codes of SQLITE_FULL. A full disk while the
    // budget is not exceeded stays a SQLite error.
    if ((failure->code & 0xFF) == SQLITE_FULL && temporaryFiles.exceeded()) {
      throw StoreError::queryRejected("the statement needs more than " + Format::memoryBytes(temporaryBudgetBytes) +
                                      " of temporary files to sort or group its rows (narrow it with WHERE, or "
                                      "sort fewer or smaller values)");
    }
    // An interrupt that comes before the deadline is passed on unchanged.
    if (failure->code == SQLITE_INTERRUPT && guard.isPastDeadline()) {
      throw StoreError::queryTimedOut(timeLimitSeconds);
    }
    throw;
  }
}
