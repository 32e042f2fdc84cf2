#include "core/findings/UserStateStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "base/UnicodeText.h"
#include "core/findings/IdAdoption.h"
#include "core/findings/NoteText.h"
#include "core/findings/UserStateLocation.h"
#include "core/storage/DatabaseIdentity.h"
#include "core/storage/DatabasePathCheck.h"
#include "core/storage/ReadOnlyOpen.h"
#include "core/storage/Statement.h"
#include "core/storage/WriterOpenCheck.h"

namespace {

// Lines joined by line feeds, without one at the end.
constexpr const char* schemaText =
    "CREATE TABLE finding (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    rule TEXT NOT NULL,\n"
    "    title TEXT NOT NULL,\n"
    "    subject_kind TEXT NOT NULL,\n"
    "    subject_name TEXT,\n"
    "    subject_bundle_id TEXT,\n"
    "    period_start INTEGER NOT NULL,\n"
    "    period_end INTEGER NOT NULL,\n"
    "    first_recorded_at INTEGER NOT NULL,\n"
    "    updated_at INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX finding_by_subject ON finding (rule, subject_kind, subject_name, subject_bundle_id);\n"
    "CREATE TABLE status_change (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    finding_id TEXT NOT NULL REFERENCES finding (id),\n"
    "    status TEXT NOT NULL CHECK (status IN ('open', 'resolved', 'ignored')),\n"
    "    at INTEGER NOT NULL,\n"
    "    author TEXT NOT NULL,\n"
    "    source TEXT NOT NULL,\n"
    "    period_end INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX status_change_by_finding ON status_change (finding_id, id);\n"
    "CREATE TABLE note (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    finding_id TEXT NOT NULL REFERENCES finding (id),\n"
    "    at INTEGER NOT NULL,\n"
    "    author TEXT NOT NULL,\n"
    "    source TEXT NOT NULL,\n"
    "    text TEXT NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX note_by_finding ON note (finding_id, id);\n"
    "CREATE TABLE capture (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    at INTEGER NOT NULL,\n"
    "    pid INTEGER NOT NULL,\n"
    "    seconds INTEGER NOT NULL,\n"
    "    finding_id TEXT,\n"
    "    file TEXT NOT NULL,\n"
    "    bytes INTEGER NOT NULL\n"
    ") STRICT;\n"
    "CREATE INDEX capture_by_time ON capture (at);";

constexpr const char* upsertFinding =
    "INSERT INTO finding (\n"
    "    id, rule, title, subject_kind, subject_name, subject_bundle_id, period_start, period_end,\n"
    "    first_recorded_at, updated_at\n"
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)\n"
    "ON CONFLICT (id) DO UPDATE SET\n"
    "    title = excluded.title,\n"
    "    period_end = max(period_end, excluded.period_end),\n"
    "    updated_at = excluded.updated_at";

constexpr const char* insertChange =
    "INSERT INTO status_change (finding_id, status, at, author, source, period_end)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr const char* insertNote = "INSERT INTO note (finding_id, at, author, source, text) VALUES (?1, ?2, ?3, ?4, ?5)";

constexpr const char* selectLatestChange =
    "SELECT status, at, author, source, period_end FROM status_change\n"
    "WHERE finding_id = ?1 ORDER BY id DESC LIMIT 1";

constexpr const char* selectNoteSummary = "SELECT count(*), max(at) FROM note WHERE finding_id = ?1";

constexpr const char* selectEarlierResolution =
    "SELECT f.id, s.at, s.author FROM finding f JOIN status_change s ON s.finding_id = f.id\n"
    "WHERE f.rule = ?1 AND f.subject_kind = ?2 AND f.subject_name IS ?3 AND f.subject_bundle_id IS ?4\n"
    "  AND f.period_start < ?5 AND f.id <> ?6 AND s.status = 'resolved'\n"
    "ORDER BY s.at DESC, s.id DESC LIMIT 1";

constexpr const char* selectSameSubject =
    "SELECT id, period_start FROM finding\n"
    "WHERE rule = ?1 AND subject_kind = ?2 AND subject_name IS ?3 AND subject_bundle_id IS ?4 ORDER BY id";

constexpr const char* selectReference =
    "SELECT rule, title, subject_kind, subject_name, subject_bundle_id, period_start, period_end\n"
    "FROM finding WHERE id = ?1";

constexpr const char* selectHistory =
    "SELECT status, at, author, source, period_end FROM status_change WHERE finding_id = ?1 ORDER BY id";

constexpr const char* selectNotes =
    "SELECT id, at, author, source, text FROM note WHERE finding_id = ?1 ORDER BY id DESC LIMIT ?2";

constexpr const char* countCaptures = "SELECT count(*) FROM capture WHERE at > ?1";

constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
constexpr auto busyRetryLimit = std::chrono::seconds(5);
constexpr auto busyRetryPause = std::chrono::microseconds(10000);

// Runs `attempt` again every 10 ms while SQLite reports busy or locked, for
// at most 5 seconds; every other error, and the last busy one, is thrown.
template <typename Attempt>
auto withBusyRetry(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + busyRetryLimit;
  while (true) {
    try {
      return attempt();
    } catch (const StoreError& error) {
      const int32_t primary = error.sqliteCode() & 0xFF;
      const bool busy = error.is<StoreError::Sqlite>() && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
      if (!busy || std::chrono::steady_clock::now() >= deadline) {
        throw;
      }
    }
    std::this_thread::sleep_for(busyRetryPause);
  }
}

void commitIgnoringFailure(Connection& connection) {
  try {
    connection.execute("COMMIT");
  } catch (const StoreError&) {
    // Only reads ran; there is nothing to lose.
  }
}

// Creates the folder and its missing parents with permissions 0700.
void createFolder(const std::string& folder) {
  std::vector<std::string> missing;
  struct stat status {};
  for (std::string current = folder; !current.empty() && ::stat(current.c_str(), &status) != 0;
       current = UserStateLocation::folderOf(current)) {
    missing.push_back(current);
    if (current == "/") {
      break;
    }
  }
  for (auto folderToMake = missing.rbegin(); folderToMake != missing.rend(); ++folderToMake) {
    if (::mkdir(folderToMake->c_str(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      throw StoreError::fileSystem(*folderToMake, error, std::strerror(error));
    }
  }
}

// Makes sure the folder and the file exist; an existing file is left untouched.
void preparePlace(const std::string& path) {
  const std::string folder = UserStateLocation::folderOf(path);
  if (!folder.empty()) {
    createFolder(folder);
  }
  DatabasePathCheck::makeIfMissing(path);
}

// The one step that builds the schema.
const std::vector<std::string>& migrations() {
  static const std::vector<std::string> steps{schemaText};
  return steps;
}

constexpr DatabaseIdentity::Expected expectedIdentity{UserStateStore::applicationID, UserStateStore::schemaVersion,
                                                      &migrations};

// Refuses a file whose SQLite header names another application, or a newer
// schema of ours, before any connection to it runs a statement: nothing is
// created beside it and nothing written. A file that cannot be read, is
// short or has no SQLite header is left to the identity check.
void checkHeader(const std::string& path) {
  const std::optional<DatabaseIdentity::Header> header = DatabaseIdentity::fileHeader(path);
  if (!header) {
    return;
  }
  const std::optional<uint32_t> identity = DatabaseIdentity::headerApplicationID(*header);
  if (identity && *identity != 0 && *identity != UserStateStore::applicationID) {
    throw StoreError::invalidArgument(path +
                                      " is another SQLite database (such as the collector's), not a user-state database");
  }
  DatabaseIdentity::requireHeaderIdentity(*header, path, expectedIdentity);
}

// What tells whether the file was written: its size and last change.
std::optional<std::pair<off_t, std::pair<time_t, long>>> stamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return std::pair{status.st_size, std::pair{status.st_mtim.tv_sec, status.st_mtim.tv_nsec}};
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The checks the collector database gets before it is written
// (WriterOpenCheck): whole pages, the identity and SQLite's quick check, on
// a connection that creates and writes nothing, so that a damaged file is
// refused as it lies. The app and the tool write this file at the same time,
// and that connection takes no locks: while another process may have the
// file open (a companion lies beside it) or wrote it during the check, a
// refusal may come from pages of two moments. Then the refusal is not
// trusted and false is returned: the checks are to be made again under
// SQLite's locks, inside the writer's read transaction.
bool requireIntact(const std::string& path) {
  const std::string realPath = DatabasePathCheck::resolved(path);
  const auto before = stamp(realPath);
  const ReadOnlyOpen::Companions companions = ReadOnlyOpen::companions(realPath);
  try {
    WriterOpenCheck::require(path, expectedIdentity);
    return true;
  } catch (const StoreError& error) {
    const bool shared = companions.wal || companions.shm || ReadOnlyOpen::companions(realPath) != companions ||
                        exists(realPath + "-journal") || stamp(realPath) != before;
    if (!shared || (error.sqliteCode() & 0xFF) != SQLITE_CORRUPT) {
      throw DatabaseIdentity::withForeignFiles(error, path);
    }
    return false;
  }
}

// Whether the file holds the user-state schema (false for an empty
// database), with the checks of WriterOpenCheck::check (the quick check
// within `intactLimit` when given). Only reads, in one read transaction, so
// another process's write cannot change the file under them; this runs
// before anything may be written, the switch to write-ahead logging included.
bool checkedIdentity(Connection& connection, const std::string& path,
                     std::optional<std::chrono::milliseconds> intactLimit = std::nullopt) {
  return withBusyRetry([&] {
    connection.execute("BEGIN");
    int64_t version = 0;
    try {
      version = WriterOpenCheck::check(connection, path, expectedIdentity, intactLimit).schemaVersion;
    } catch (const StoreError& error) {
      commitIgnoringFailure(connection);
      throw DatabaseIdentity::withForeignFiles(error, path);
    }
    commitIgnoringFailure(connection);
    return version == UserStateStore::schemaVersion;
  });
}

// Whether the file's header names write-ahead logging.
bool isWALFile(const std::string& realPath) {
  const std::optional<DatabaseIdentity::Header> header = DatabaseIdentity::fileHeader(realPath);
  return header && (*header)[18] == 2 && (*header)[19] == 2;
}

// A read-only connection, as readers of the collector database open it
// (ReadOnlyOpen): it also reads a file this process may not write, and one
// in a folder where it may not create the write-ahead log's companions. A
// file refused by the checks of a writer's open, quick check included, gets
// no companions made beside it. The mode makes or finds the log and its
// index, and the last writer to close removes both: when they went, came or
// were written between the mode and the open, the open is made again.
std::shared_ptr<Connection> openReadingConnection(const std::string& path) {
  const std::string realPath = DatabasePathCheck::resolved(path);
  const auto deadline = std::chrono::steady_clock::now() + busyRetryLimit;
  while (true) {
    std::optional<ReadOnlyOpen::Mode> mode;
    ReadOnlyOpen::Companions companions;
    try {
      mode = ReadOnlyOpen::mode(path, expectedIdentity, [&](Connection& alone) {
        WriterOpenCheck::check(alone, path, expectedIdentity, WriterOpenCheck::intactCheckLimit);
      });
      companions = ReadOnlyOpen::companions(realPath);
      std::shared_ptr<Connection> connection = ReadOnlyOpen::open(path, *mode);
      connection->execute("PRAGMA busy_timeout = 5000");
      return connection;
    } catch (const StoreError& error) {
      const bool companionsMoved = mode == ReadOnlyOpen::Mode::shared && error.is<StoreError::Sqlite>() &&
                                   isWALFile(realPath) &&
                                   (!companions.bothThere() || ReadOnlyOpen::companions(realPath) != companions);
      if (!companionsMoved || std::chrono::steady_clock::now() >= deadline) {
        throw DatabaseIdentity::withForeignFiles(error, path);
      }
    }
  }
}

std::shared_ptr<Connection> openWritingConnection(const std::string& path) {
  std::shared_ptr<Connection> connection = Connection::open(path, openFlags);
  connection->execute("PRAGMA busy_timeout = 5000");
  return connection;
}

void enableWAL(Connection& connection) {
  withBusyRetry([&] {
    Statement statement = connection.prepare("PRAGMA journal_mode = WAL");
    const std::string mode = statement.step() ? UnicodeText::lowerCased(statement.text(0)) : "";
    if (mode != "wal") {
      throw StoreError::sqlite(1, "could not enable WAL mode");
    }
  });
}

std::string acceptedAuthor(std::string_view author) {
  try {
    return NoteText::author(author);
  } catch (const NoteText::Problem& problem) {
    throw StoreError::invalidArgument(problem.description());
  }
}

std::string acceptedNote(std::string_view text) {
  try {
    return NoteText::text(text);
  } catch (const NoteText::Problem& problem) {
    throw StoreError::invalidArgument(problem.description());
  }
}

void bindOptionalText(Statement& statement, const std::optional<std::string>& text, int index) {
  if (text) {
    statement.bindText(*text, index);
  } else {
    statement.bindNull(index);
  }
}

// The subject's kind text, name and bundle id at `first` and the two indexes after it.
void bindSubject(Statement& statement, const FindingSubject& subject, int first) {
  statement.bindText(subject.kind == FindingSubject::Kind::system ? "system" : "app", first);
  bindOptionalText(statement, subject.name, first + 1);
  bindOptionalText(statement, subject.bundleID, first + 2);
}

void upsert(Connection& connection, const FindingReference& finding, int64_t at) {
  Statement statement = connection.prepare(upsertFinding);
  statement.bindText(finding.id, 1);
  statement.bindText(finding.rule, 2);
  statement.bindText(finding.title, 3);
  bindSubject(statement, finding.subject, 4);
  statement.bindInt64(finding.periodStart, 7);
  statement.bindInt64(finding.periodEnd, 8);
  statement.bindInt64(at, 9);
  statement.step();
}

// Inserts a note and returns its row id.
int64_t insertNoteRow(Connection& connection, const std::string& findingID, int64_t at, const std::string& author,
                      std::string_view source, const std::string& text) {
  Statement statement = connection.prepare(insertNote);
  statement.bindText(findingID, 1);
  statement.bindInt64(at, 2);
  statement.bindText(author, 3);
  statement.bindText(source, 4);
  statement.bindText(text, 5);
  statement.step();
  return sqlite3_last_insert_rowid(connection.handle());
}

FindingStatus storedStatus(const std::string& text) {
  return parseFindingStatus(text).value_or(FindingStatus::open);
}

// A row of "status, at, author, source, period_end".
FindingStatusChange changeRow(const Statement& statement) {
  return FindingStatusChange{storedStatus(statement.text(0)), statement.int64(1), statement.text(2),
                             statement.text(3), statement.int64(4)};
}

std::optional<FindingStatusChange> latestChange(Statement& statement, const std::string& id) {
  statement.bindText(id, 1);
  std::optional<FindingStatusChange> latest;
  if (statement.step()) {
    latest = changeRow(statement);
  }
  statement.reset();
  return latest;
}

void readNoteSummary(Statement& statement, const std::string& id, FindingUserRecord& record) {
  statement.bindText(id, 1);
  if (statement.step()) {
    record.noteCount = statement.int64(0);
    record.lastNoteAt = statement.optionalInt64(1);
  }
  statement.reset();
}

std::optional<EarlierResolution> earlierResolution(Statement& statement, const FindingReference& finding) {
  statement.bindText(finding.rule, 1);
  bindSubject(statement, finding.subject, 2);
  statement.bindInt64(finding.periodStart, 5);
  statement.bindText(finding.id, 6);
  std::optional<EarlierResolution> earlier;
  if (statement.step()) {
    earlier = EarlierResolution{statement.text(0), statement.int64(1), statement.text(2)};
  }
  statement.reset();
  return earlier;
}

}  // namespace

UserStateStore::UserStateStore(std::string path, std::shared_ptr<Connection> connection, bool hasSchema)
    : path_(std::move(path)), connection_(std::move(connection)), hasSchema_(hasSchema) {}

UserStateStore::~UserStateStore() {
  if (connection_) {
    connection_->close();
  }
}

const DatabaseIdentity::Expected& UserStateStore::identity() { return expectedIdentity; }

std::unique_ptr<UserStateStore> UserStateStore::openExisting(const std::string& path,
                                                            const std::string& databasePath) {
  if (path.empty()) {
    throw StoreError::invalidArgument("empty user-state database path");
  }
  // Another user's file is named as such first, also when it may not be
  // read; another user's link is named as such, not followed to look.
  struct stat database {};
  const std::optional<uid_t> readFor = !databasePath.empty() && ::stat(databasePath.c_str(), &database) == 0
                                           ? std::optional(database.st_uid)
                                           : std::nullopt;
  constexpr std::string_view consequence = "Quillmere reads statuses and notes only from a file of the user it runs as";
  if (struct stat link {}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                           DatabasePathCheck::notOwnToRead(path, link, readFor, consequence)) {
    throw StoreError::fileSystem(path, EPERM,
                                 std::string(DatabasePathCheck::notOwnLinkText) + " (uid " +
                                     std::to_string(link.st_uid) + "); " + std::string(consequence));
  }
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  if (exists) {
    if (auto refused = DatabasePathCheck::notOwnToRead(path, status, readFor, consequence)) {
      throw std::move(*refused);
    }
  }
  // A folder, a named pipe, a file this process may not read or a closed
  // folder on the way says so; nothing at the path is no user state.
  DatabasePathCheck::require(path, DatabasePathCheck::Use::reading);
  if (!exists) {
    return nullptr;
  }
  checkHeader(path);
  std::shared_ptr<Connection> connection = openReadingConnection(path);
  const bool hasSchema = checkedIdentity(*connection, path);
  return std::unique_ptr<UserStateStore>(new UserStateStore(path, std::move(connection), hasSchema));
}

std::unique_ptr<UserStateStore> UserStateStore::openOrCreate(const std::string& path) {
  if (path.empty()) {
    throw StoreError::invalidArgument("empty user-state database path");
  }
  DatabasePathCheck::require(path, DatabasePathCheck::Use::writing);
  preparePlace(path);
  checkHeader(path);
  const bool checked = requireIntact(path);
  std::shared_ptr<Connection> connection = openWritingConnection(path);
  // The file must be ours, or empty, before the switch to write-ahead
  // logging, which would already rewrite another program's file header.
  checkedIdentity(*connection, path,
                  checked ? std::nullopt : std::optional(WriterOpenCheck::intactCheckLimit));
  enableWAL(*connection);
  connection->execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
  DatabaseIdentity::migrate(*connection, path, expectedIdentity);
  return std::unique_ptr<UserStateStore>(new UserStateStore(path, std::move(connection), true));
}

template <typename Body>
auto UserStateStore::writeTransaction(Body body) {
  connection_->execute("BEGIN IMMEDIATE");
  try {
    auto result = body();
    connection_->execute("COMMIT");
    return result;
  } catch (...) {
    if (connection_->isOpen() && sqlite3_get_autocommit(connection_->handle()) == 0) {
      try {
        connection_->execute("ROLLBACK");
      } catch (const StoreError&) {
        // The first error is the one that matters.
      }
    }
    throw;
  }
}

template <typename Body>
auto UserStateStore::readTransaction(Body body) {
  return withBusyRetry([&] {
    connection_->execute("BEGIN");
    try {
      const Connection::DeadlineScope deadline(*connection_, Connection::Deadline::after(ReadOnlyOpen::readTimeLimit));
      auto result = body();
      commitIgnoringFailure(*connection_);
      return result;
    } catch (...) {
      commitIgnoringFailure(*connection_);
      throw;
    }
  });
}

FindingStatusChange UserStateStore::setStatus(FindingStatus status, const FindingReference& finding, int64_t at,
                                              std::string_view author, std::string_view source,
                                              const std::optional<std::string>& note) {
  const std::string accepted = acceptedAuthor(author);
  std::optional<std::string> text;
  if (note) {
    text = acceptedNote(*note);
  }
  writeTransaction([&] {
    upsert(*connection_, finding, at);
    Statement change = connection_->prepare(insertChange);
    change.bindText(finding.id, 1);
    change.bindText(toString(status), 2);
    change.bindInt64(at, 3);
    change.bindText(accepted, 4);
    change.bindText(source, 5);
    change.bindInt64(finding.periodEnd, 6);
    change.step();
    if (text) {
      insertNoteRow(*connection_, finding.id, at, accepted, source, *text);
    }
    return true;
  });
  return FindingStatusChange{status, at, accepted, std::string(source), finding.periodEnd};
}

FindingNote UserStateStore::addNote(const FindingReference& finding, std::string_view text, int64_t at,
                                    std::string_view author, std::string_view source) {
  const std::string accepted = acceptedAuthor(author);
  std::string normalised = acceptedNote(text);
  const int64_t id = writeTransaction([&] {
    upsert(*connection_, finding, at);
    return insertNoteRow(*connection_, finding.id, at, accepted, source, normalised);
  });
  return FindingNote{id, at, accepted, std::string(source), std::move(normalised)};
}

std::map<std::string, FindingUserRecord> UserStateStore::userRecords(const std::vector<FindingReference>& findings) {
  if (!hasSchema_ || findings.empty()) {
    return {};
  }
  return readTransaction([&] {
    Statement latest = connection_->prepare(selectLatestChange);
    Statement notes = connection_->prepare(selectNoteSummary);
    Statement earlier = connection_->prepare(selectEarlierResolution);
    std::map<std::string, FindingUserRecord> records;
    for (const FindingReference& finding : findings) {
      FindingUserRecord record;
      record.latest = latestChange(latest, finding.id);
      readNoteSummary(notes, finding.id, record);
      record.earlier = earlierResolution(earlier, finding);
      if (record.latest || record.noteCount > 0 || record.earlier) {
        records[finding.id] = std::move(record);
      }
    }
    return records;
  });
}

std::map<std::string, std::string> UserStateStore::adoptedIDs(const std::vector<FindingReference>& findings) {
  if (!hasSchema_) {
    return {};
  }
  std::vector<const FindingReference*> anchoredOnHours;
  for (const FindingReference& finding : findings) {
    if (IdAdoption::anchorHour(finding)) {
      anchoredOnHours.push_back(&finding);
    }
  }
  if (anchoredOnHours.empty()) {
    return {};
  }
  return readTransaction([&] {
    Statement sameSubject = connection_->prepare(selectSameSubject);
    std::map<std::string, std::string> adopted;
    for (const FindingReference* finding : anchoredOnHours) {
      sameSubject.reset();
      sameSubject.bindText(finding->rule, 1);
      bindSubject(sameSubject, finding->subject, 2);
      std::vector<IdAdoption::StoredID> stored;
      while (sameSubject.step()) {
        stored.push_back(IdAdoption::StoredID{sameSubject.text(0), sameSubject.int64(1)});
      }
      if (std::optional<std::string> id = IdAdoption::adoptedID(*finding, stored)) {
        adopted.emplace(finding->id, std::move(*id));
      }
    }
    return adopted;
  });
}

FindingUserRecord UserStateStore::userRecord(const std::string& id, const std::optional<FindingReference>& current,
                                             int64_t noteLimit) {
  if (!hasSchema_) {
    return FindingUserRecord::empty();
  }
  return readTransaction([&] {
    FindingUserRecord record;
    {
      Statement reference = connection_->prepare(selectReference);
      reference.bindText(id, 1);
      if (reference.step()) {
        FindingSubject subject;
        subject.kind = reference.text(2) == "app" ? FindingSubject::Kind::app : FindingSubject::Kind::system;
        subject.name = reference.optionalText(3);
        subject.bundleID = reference.optionalText(4);
        record.reference = FindingReference{id,
                                            reference.text(0),
                                            reference.text(1),
                                            std::move(subject),
                                            reference.int64(5),
                                            reference.int64(6)};
      }
    }
    {
      Statement history = connection_->prepare(selectHistory);
      history.bindText(id, 1);
      while (history.step()) {
        record.history.push_back(changeRow(history));
      }
      if (!record.history.empty()) {
        record.latest = record.history.back();
      }
    }
    {
      Statement summary = connection_->prepare(selectNoteSummary);
      readNoteSummary(summary, id, record);
    }
    {
      Statement notes = connection_->prepare(selectNotes);
      notes.bindText(id, 1);
      notes.bindInt64(std::max<int64_t>(noteLimit, 0), 2);
      while (notes.step()) {
        record.notes.push_back(
            FindingNote{notes.int64(0), notes.int64(1), notes.text(2), notes.text(3), notes.text(4)});
      }
      std::reverse(record.notes.begin(), record.notes.end());
    }
    const std::optional<FindingReference>& lookedUp = current ? current : record.reference;
    if (lookedUp) {
      Statement earlier = connection_->prepare(selectEarlierResolution);
      record.earlier = earlierResolution(earlier, *lookedUp);
    }
    return record;
  });
}

std::optional<int64_t> UserStateStore::reserveCapture(int64_t at, int32_t pid, int64_t seconds,
                                                      const std::optional<std::string>& findingID,
                                                      const std::string& file, int64_t limit, int64_t since) {
  return writeTransaction([&]() -> std::optional<int64_t> {
    {
      Statement count = connection_->prepare(countCaptures);
      count.bindInt64(since, 1);
      if ((count.step() ? count.int64(0) : 0) >= limit) {
        return std::nullopt;
      }
    }
    Statement insert = connection_->prepare(
        "INSERT INTO capture (at, pid, seconds, finding_id, file, bytes) VALUES (?1, ?2, ?3, ?4, ?5, 0)");
    insert.bindInt64(at, 1);
    insert.bindInt64(pid, 2);
    insert.bindInt64(seconds, 3);
    bindOptionalText(insert, findingID, 4);
    insert.bindText(file, 5);
    insert.step();
    return sqlite3_last_insert_rowid(connection_->handle());
  });
}

void UserStateStore::setCaptureBytes(int64_t id, int64_t bytes) {
  writeTransaction([&] {
    Statement update = connection_->prepare("UPDATE capture SET bytes = ?2 WHERE id = ?1");
    update.bindInt64(id, 1);
    update.bindInt64(bytes, 2);
    update.step();
    return true;
  });
}

int64_t UserStateStore::captureCount(int64_t since) {
  if (!hasSchema_) {
    return 0;
  }
  Statement count = connection_->prepare(countCaptures);
  count.bindInt64(since, 1);
  return count.step() ? count.int64(0) : 0;
}

std::vector<int64_t> UserStateStore::captureTimes(int64_t since) {
  if (!hasSchema_) {
    return {};
  }
  Statement times = connection_->prepare("SELECT at FROM capture WHERE at > ?1 ORDER BY at");
  times.bindInt64(since, 1);
  std::vector<int64_t> result;
  while (times.step()) {
    result.push_back(times.int64(0));
  }
  return result;
}

int64_t UserStateStore::userVersion() { return DatabaseIdentity::singleInteger(*connection_, "PRAGMA user_version"); }
