/*
 * Wraps SQLite's default VFS so that temporary files opened on a thread while a budget is in force
 * count their written bytes against a shared State. vfsName registers the wrapper once. It copies
 * the default VFS and replaces only xOpen and the file size. The constructor puts its State in a
 * thread-local slot, and the destructor restores the previous one. budgetOpen places the default
 * VFS's file after a CountedFile header in the same buffer, and the counted methods forward to it,
 * charging growth on write and refunding on truncate and close. Each file holds its own shared_ptr
 * to the State, so open files keep it after the budget ends.
 */
#include "core/storage/TemporaryFileBudget.h"

#include <sqlite3.h>

#include <cstddef>
#include <mutex>
#include <new>

#include "core/storage/Connection.h"

namespace {

// Open flags that mark one of SQLite's temporary kinds; a file with none of them, such as the main
// database or its journal, is opened unwrapped.
constexpr int temporaryFlags =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;

// The State that new temporary files on this thread join; being thread-local, files opened on any
// other thread, such as a sorter worker, are never counted.
thread_local std::shared_ptr<TemporaryFileBudget::State> budgetInForce;

// A temporary file under a budget: our header, then the default VFS's own
// file, which does the work.
struct CountedFile {
  // Must stay first: SQLite passes a pointer to this member, and counted() casts it to the whole
  // struct.
  sqlite3_file base;
  std::shared_ptr<TemporaryFileBudget::State> state;
  // The bytes the file holds as far as it has been written.
  sqlite3_int64 extent;
  // Points into the same buffer, innerOffset bytes past its start, where the default VFS's file
  // lives.
  sqlite3_file* inner;
};

// sizeof(CountedFile) rounded up to a multiple of max_align_t's alignment so the inner file is
// suitably aligned; with 16-byte alignment a 50-byte header gives (50 + 15) / 16 * 16 = 64.
constexpr size_t innerOffset = (sizeof(CountedFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                               alignof(std::max_align_t);

CountedFile& counted(sqlite3_file* file) { return *reinterpret_cast<CountedFile*>(file); }

// Subtracts from the shared count and from this file's extent together, as writes add to both, so
// usedBytes stays the sum of the extents of the State's open files.
void release(CountedFile& file, sqlite3_int64 bytes) {
  file.state->usedBytes -= static_cast<uint64_t>(bytes);
  file.extent -= bytes;
}

// Refunds the whole extent before closing the inner file, then ends the in-place shared_ptr's
// lifetime by hand, since the buffer is raw storage and nothing else runs its destructor.
int countedClose(sqlite3_file* file) {
  CountedFile& self = counted(file);
  release(self, self.extent);
  const int result = self.inner->pMethods->xClose(self.inner);
  self.state.~shared_ptr();
  return result;
}

int countedRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xRead(inner, buffer, amount, offset);
}

// Only bytes past the current extent are charged, so rewriting what was already written is free:
// extent 4096, a 1024-byte write at 3584 ends at 4608, growth 512. A refused write never reaches
// the inner file and leaves the counts unchanged; once inForce is false, growth is still counted
// but never refused.
int countedWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CountedFile& self = counted(file);
  const sqlite3_int64 end = offset + amount;
  if (end > self.extent) {
    TemporaryFileBudget::State& state = *self.state;
    const auto growth = static_cast<uint64_t>(end - self.extent);
    if (state.inForce && state.usedBytes + growth > state.limitBytes) {
      state.exceeded = true;
      return SQLITE_FULL;
    }
    state.usedBytes += growth;
    self.extent = end;
  }
  return self.inner->pMethods->xWrite(self.inner, buffer, amount, offset);
}

// Refunds only after the inner truncate succeeds and only when shrinking; truncating to a size
// beyond the extent leaves the count alone.
int countedTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CountedFile& self = counted(file);
  const int result = self.inner->pMethods->xTruncate(self.inner, size);
  if (result == SQLITE_OK && size < self.extent) {
    release(self, self.extent - size);
  }
  return result;
}

int countedSync(sqlite3_file* file, int flags) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xSync(inner, flags);
}

int countedFileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xFileSize(inner, size);
}

int countedLock(sqlite3_file* file, int lock) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xLock(inner, lock);
}

int countedUnlock(sqlite3_file* file, int lock) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xUnlock(inner, lock);
}

int countedCheckReservedLock(sqlite3_file* file, int* reserved) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xCheckReservedLock(inner, reserved);
}

int countedFileControl(sqlite3_file* file, int operation, void* argument) {
  // A size hint may grow the file without a write; it is only a hint.
  if (operation == SQLITE_FCNTL_SIZE_HINT) {
    // SQLITE_NOTFOUND reports a control the file does not handle, so SQLite carries on without
    // preallocating space that would never pass through countedWrite.
    return SQLITE_NOTFOUND;
  }
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xFileControl(inner, operation, argument);
}

int countedSectorSize(sqlite3_file* file) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xSectorSize(inner);
}

int countedDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* inner = counted(file).inner;
  return inner->pMethods->xDeviceCharacteristics(inner);
}

// Version 1: no shared memory, which temporary files never use, and no
// memory mapping, so that every byte goes through xWrite.
const sqlite3_io_methods countedMethods = {
    1,
    countedClose,
    countedRead,
    countedWrite,
    countedTruncate,
    countedSync,
    countedFileSize,
    countedLock,
    countedUnlock,
    countedCheckReservedLock,
    countedFileControl,
    countedSectorSize,
    countedDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Temporary files opened under this thread's budget become counted files; everything else goes
// straight to the default VFS kept in pAppData.
int budgetOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
  const std::shared_ptr<TemporaryFileBudget::State>& state = budgetInForce;
  if (state == nullptr || (flags & temporaryFlags) == 0) {
    // The default VFS's own file, in the whole of the space.
    return base->xOpen(base, name, file, flags, outFlags);
  }
  // SQLite sized this buffer as innerOffset plus the default szOsFile (set in vfsName), so the
  // inner file fits after the header.
  auto* inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + innerOffset);
  // Cleared first so a failed open can tell whether the default VFS left a file that still needs
  // closing.
  inner->pMethods = nullptr;
  const int result = base->xOpen(base, name, inner, flags, outFlags);
  if (result != SQLITE_OK) {
    if (inner->pMethods != nullptr) {
      inner->pMethods->xClose(inner);
    }
    // A null pMethods tells SQLite there is nothing to close for this failed open.
    file->pMethods = nullptr;
    return result;
  }
  CountedFile& self = counted(file);
  // The buffer is raw memory, so the shared_ptr is built in place; countedClose destroys it.
  new (&self.state) std::shared_ptr<TemporaryFileBudget::State>(state);
  self.extent = 0;
  self.inner = inner;
  // Set only after every field is ready, so SQLite never reaches the counted methods on a
  // half-built file.
  file->pMethods = &countedMethods;
  return SQLITE_OK;
}

}  // namespace

// Registers once per process and not as the default (second argument 0), so only connections that
// name this VFS use it; configureSQLite runs before the VFS list is read.
const char* TemporaryFileBudget::vfsName() {
  static constexpr const char* name = "quillmere-temporary-budget";
  static std::once_flag once;
  std::call_once(once, [] {
    Connection::configureSQLite();
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    // Static so the registered structure lives for the rest of the process; the copy keeps every
    // default method except the replaced xOpen.
    static sqlite3_vfs vfs = *base;
    vfs.pNext = nullptr;
    vfs.zName = name;
    vfs.szOsFile = static_cast<int>(innerOffset) + base->szOsFile;
    vfs.pAppData = base;
    vfs.xOpen = budgetOpen;
    sqlite3_vfs_register(&vfs, 0);
  });
  return name;
}

// The State starts in force with nothing used. The budget already in force is kept to be restored
// later, which is what lets budgets nest.
TemporaryFileBudget::TemporaryFileBudget(uint64_t limitBytes)
    : state_(std::make_shared<State>(State{limitBytes})), previous_(budgetInForce) {
  budgetInForce = state_;
}

TemporaryFileBudget::~TemporaryFileBudget() {
  // Files still open keep this State; clearing inForce lifts their limit while they go on
  // counting.
  state_->inForce = false;
  budgetInForce = previous_;
}

bool TemporaryFileBudget::exceeded() const { return state_->exceeded; }
