#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "core/storage/StoreError.h"

class Statement;

// One SQLite database handle. Connections are opened without SQLite's own
// mutex: a connection and its statements are used by one thread at a time,
// and every user opens its own. Always held by a shared pointer, because each
// statement keeps its connection alive.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // When the statements of a connection stop: SQLite's progress check, made
  // every `progressInstructions` instructions of a running statement, stops
  // one that runs past `at` (the steady clock), and that failure is reported
  // as `queryTimedOut` with `limit`.
  struct Deadline {
    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds limit{0};

    // `limit` from now.
    static Deadline after(std::chrono::milliseconds limit);
  };
  static constexpr int progressInstructions = 1000;

  // Holds a connection to a deadline while it lives, and gives it back the
  // deadline it had before (none, or an outer scope's) after.
  class DeadlineScope {
   public:
    DeadlineScope(Connection& connection, std::optional<Deadline> deadline)
        : connection_(connection), before_(connection.deadline()) {
      connection_.setDeadline(deadline);
    }
    ~DeadlineScope() { connection_.setDeadline(before_); }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

   private:
    Connection& connection_;
    std::optional<Deadline> before_;
  };

  // Opens `path` with the given open flags plus SQLITE_OPEN_EXRESCODE, so every
  // code the connection reports is an extended one. A name that starts with
  // "file:" is a plain path unless the flags hold SQLITE_OPEN_URI. Throws the
  // `sqlite` StoreError with the open's result code.
  // Every connection is opened with SQLite's guards for files from elsewhere
  // on: the schema is not trusted (its views and triggers may call no
  // function with side effects) and the defensive mode forbids what could
  // change the file's structure behind SQLite (writable_schema and the like).
  // `vfs` names a registered VFS to open with instead of the default one.
  static std::shared_ptr<Connection> open(const std::string& path, int flags, const char* vfs = nullptr);

  // Sets SQLite's process-wide options, once and before SQLite is first
  // used (each open calls it): code that uses SQLite before any open, such
  // as a VFS registration, calls it first.
  static void configureSQLite();

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs SQL text, possibly several statements.
  void execute(const std::string& sql);

  // Prepares the first statement of the text (persistent); the rest is ignored.
  // Empty, blank or comment-only text throws `sqlite` 21 "empty statement".
  Statement prepare(const std::string& sql);

  // Closes the handle and returns SQLite's result code. Statements still alive
  // keep the real close pending until they are finalized; later calls on this
  // connection throw `closed`.
  int close();

  bool isOpen() const { return handle_ != nullptr; }
  // The raw handle, null when closed.
  sqlite3* handle() const { return handle_; }

  // How a failure of this connection or one of its statements becomes a
  // StoreError: `closed` without a handle, `queryTimedOut` for a statement
  // its deadline stopped, else `sqlite` with the handle's extended code (or
  // `result` when that is 0) and its message.
  StoreError error(int result) const;

  // Sets or (with none) lifts the deadline of the statements run from now
  // on. It uses SQLite's progress handler, which nothing else may set
  // meanwhile.
  void setDeadline(std::optional<Deadline> deadline);
  const std::optional<Deadline>& deadline() const { return deadline_; }

 private:
  explicit Connection(sqlite3* handle) : handle_(handle) {}

  static int pastDeadline(void* connection);

  sqlite3* handle_ = nullptr;
  std::optional<Deadline> deadline_;
};
