#pragma once

#include <cstdint>
#include <memory>

// A bound on the temporary files SQLite writes for a statement: the sorter's
// runs, grouped and distinct rows, materialized subqueries. SQLite keeps them
// as deleted files in the temporary folder (SQLITE_TMPDIR, else TMPDIR, else
// /var/tmp, /usr/tmp or /tmp), where nothing else bounds them but the free
// space of that file system.
//
// Connections opened with `vfsName()` use SQLite's default VFS, except that
// each temporary file opened on a thread while a budget is in force there
// counts its bytes against that budget; a write past the budget fails with
// SQLITE_FULL and marks the budget exceeded. Files opened on other threads,
// or when no budget is in force, are the default VFS's own and cost nothing
// extra. A connection whose statement runs under a budget must sort on the
// calling thread (SQLITE_LIMIT_WORKER_THREADS 0).
class TemporaryFileBudget {
 public:
  // The name of the VFS, registered on first use.
  static const char* vfsName();

  // Puts the budget in force on this thread until it goes away (budgets
  // nest: the earlier one is in force again afterwards).
  explicit TemporaryFileBudget(uint64_t limitBytes);
  ~TemporaryFileBudget();
  TemporaryFileBudget(const TemporaryFileBudget&) = delete;
  TemporaryFileBudget& operator=(const TemporaryFileBudget&) = delete;

  // Whether a write was refused because it would have gone past the limit.
  bool exceeded() const;

  // What the budget's files share; they keep it after the budget has gone,
  // with no limit left.
  struct State {
    uint64_t limitBytes = 0;
    uint64_t usedBytes = 0;
    bool inForce = true;
    bool exceeded = false;
  };

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<State> previous_;
};
