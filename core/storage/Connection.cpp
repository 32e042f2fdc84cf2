#include "core/storage/Connection.h"

#include <mutex>

#include "core/storage/DatabasePathCheck.h"
#include "core/storage/ResourceShortage.h"
#include "core/storage/SQLiteFileOpen.h"
#include "core/storage/Statement.h"

// Set once, before the first open anywhere in the process:
// - Debian's SQLite treats any name that starts with "file:" as a URI. URIs
//   are only ever built by this code (with SQLITE_OPEN_URI), so that switch
//   goes off.
// - SQLite's count of the memory it holds takes one process-wide lock on
//   every allocation, which the connections of a parallel scan (each reading
//   pages into its own cache) would otherwise take turns at. Nothing here
//   reads that count.
// - SQLite's opens are checked on the descriptor each gives (SQLiteFileOpen):
//   a named pipe put beside a database never holds one up, and another
//   user's companion is refused. It needs SQLite initialized: last.
void Connection::configureSQLite() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    SQLiteFileOpen::install();
  });
}

std::shared_ptr<Connection> Connection::open(const std::string& path, int flags, const char* vfs) {
  configureSQLite();
  sqlite3* handle = nullptr;
  SQLiteFileOpen::forgetRefusal();
  const int result = sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_EXRESCODE, vfs);
  if (result == SQLITE_OK && handle != nullptr) {
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    return std::shared_ptr<Connection>(new Connection(handle));
  }
  // The database refused as SQLite opened it is named, with its owner.
  const DatabasePathCheck::Use use =
      (flags & SQLITE_OPEN_READONLY) != 0 ? DatabasePathCheck::Use::reading : DatabasePathCheck::Use::writing;
  if (std::optional<StoreError> refused = SQLiteFileOpen::refusal("", use)) {
    sqlite3_close_v2(handle);
    throw std::move(*refused);
  }
  // A file opened for writing where no room is left is named with it.
  StoreError error = handle != nullptr
                         ? ResourceShortage::sqliteError(result, sqlite3_system_errno(handle), sqlite3_errmsg(handle),
                                                         use == DatabasePathCheck::Use::writing ? path : std::string(),
                                                         ResourceShortage::openFileLimit())
                         : StoreError::sqlite(result, sqlite3_errstr(result));
  sqlite3_close_v2(handle);
  throw std::move(error);
}

Connection::~Connection() { sqlite3_close_v2(handle_); }

void Connection::execute(const std::string& sql) {
  if (handle_ == nullptr) {
    throw StoreError::closed();
  }
  const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, nullptr);
  if (result != SQLITE_OK) {
    throw error(result);
  }
}

Statement Connection::prepare(const std::string& sql) {
  if (handle_ == nullptr) {
    throw StoreError::closed();
  }
  sqlite3_stmt* statement = nullptr;
  const int result = sqlite3_prepare_v3(handle_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(statement);
    throw error(result);
  }
  if (statement == nullptr) {
    throw StoreError::sqlite(SQLITE_MISUSE, "empty statement");
  }
  return Statement(shared_from_this(), statement);
}

int Connection::close() {
  const int result = sqlite3_close_v2(handle_);
  handle_ = nullptr;
  return result;
}

Connection::Deadline Connection::Deadline::after(std::chrono::milliseconds limit) {
  return Deadline{std::chrono::steady_clock::now() + limit, limit};
}

int Connection::pastDeadline(void* connection) {
  const std::optional<Deadline>& deadline = static_cast<const Connection*>(connection)->deadline_;
  return deadline && std::chrono::steady_clock::now() >= deadline->at ? 1 : 0;
}

void Connection::setDeadline(std::optional<Deadline> deadline) {
  deadline_ = deadline;
  if (handle_ != nullptr) {
    sqlite3_progress_handler(handle_, deadline_ ? progressInstructions : 0, deadline_ ? pastDeadline : nullptr,
                             deadline_ ? this : nullptr);
  }
}

StoreError Connection::error(int result) const {
  if (handle_ == nullptr) {
    return StoreError::closed();
  }
  int code = sqlite3_extended_errcode(handle_);
  if (code == 0) {
    code = result;
  }
  if ((code & 0xFF) == SQLITE_INTERRUPT && deadline_ && std::chrono::steady_clock::now() >= deadline_->at) {
    return StoreError::queryTimedOut(std::chrono::duration<double>(deadline_->limit).count());
  }
  // A companion refused as SQLite opened it is named, with its owner, in
  // the words of this connection's use; so is a journal refused where SQLite
  // then took it for a hot one that a reader may not roll back. A database
  // whose path no longer leads to the file SQLite opened (SQLite then writes
  // nothing) is named with what is there now.
  if ((code & 0xFF) == SQLITE_CANTOPEN || (code & 0xFF) == SQLITE_IOERR || (code & 0xFF) == SQLITE_READONLY) {
    const char* database = sqlite3_db_filename(handle_, "main");
    const DatabasePathCheck::Use use = sqlite3_db_readonly(handle_, "main") == 1 ? DatabasePathCheck::Use::reading
                                                                                : DatabasePathCheck::Use::writing;
    if (database != nullptr && *database != '\0') {
      if (auto refused = SQLiteFileOpen::refusal(database, use)) {
        return std::move(*refused);
      }
      if (code == SQLITE_READONLY_DBMOVED) {
        return DatabasePathCheck::notTheOpenedFile(database, use);
      }
    }
  }
  // A write that found no room is named with the database it writes, and
  // so is the index SQLite keeps beside it ("-shm"), which a reader makes
  // and grows too; a connection that only reads writes nothing else beside
  // the database (its temporary files lie in another folder, perhaps on
  // another disk).
  const char* database = sqlite3_db_filename(handle_, "main");
  const bool ofIndex = code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMSIZE || code == SQLITE_IOERR_SHMMAP;
  const bool besideDatabase = database != nullptr && (ofIndex || sqlite3_db_readonly(handle_, "main") == 0);
  return ResourceShortage::sqliteError(code, sqlite3_system_errno(handle_), sqlite3_errmsg(handle_),
                                       besideDatabase ? std::string(database) : std::string(),
                                       ResourceShortage::openFileLimit());
}
