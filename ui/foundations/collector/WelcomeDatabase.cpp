/*
 * Builds what the welcome window says about the database. `shownPath` names the database with the
 * home folder written as "~". `refusal` builds the sentence "Quillmere cannot record into <path>:
 * " and adds the explanation from `why`, plus two flags for the window's actions. `why` checks the
 * error in a fixed order: an unsupported schema, then a file-system error, then the collector's
 * start-failure category. Anything left over falls back to the error's own description.
 */
#include "ui/foundations/collector/WelcomeDatabase.h"

#include "core/collector-support/CollectorExit.h"
#include "core/storage/DatabasePathCheck.h"
#include "desktop/PathText.h"
#include "ui/foundations/text/ProductWebsite.h"

namespace WelcomeDatabase {

namespace {

// What helps where the path itself is refused: another user's file, or one
// that cannot be written at all.
constexpr const char* ownDatabase = " Open Quillmere with --db and a database of your own to record.";
// Both tails begin with a space because they are appended straight after the "." that ends the
// file-system message.
constexpr const char* anotherPath = " Open Quillmere with --db and another path to record.";

// Why, after "Quillmere cannot record into <database>: ", with what helps.
std::string why(const StoreError& error, const std::string& databasePath, const std::string& home) {
  // Checked first, so a newer schema wins even if the error would also map to a start-failure
  // category below.
  if (const auto* newer = error.as<StoreError::UnsupportedSchemaVersion>()) {
    return "it was written by a newer version of Quillmere (schema " + std::to_string(newer->found) +
           "; this version reads up to " + std::to_string(newer->supported) +
           "). Install the latest Quillmere from " + std::string(ProductWebsite::url) +
           ": nothing recorded is lost. Or set this database aside and start a new one.";
  }
  // Only here does `isNotOwnFile` choose the tail: the own-database hint for another user's file,
  // otherwise the hint to pick another path.
  if (const auto* file = error.as<StoreError::FileSystem>()) {
    // The database itself, or a file SQLite keeps beside it.
    const std::string subject = file->path == databasePath ? "it" : PathText::abbreviatingHome(file->path, home);
    return subject + " " + file->message + "." + (DatabasePathCheck::isNotOwnFile(error) ? ownDatabase : anotherPath);
  }
  // Only an SQLite error adds its message in parentheses; every other error gets an empty detail.
  const auto* sqlite = error.as<StoreError::Sqlite>();
  const std::string detail = sqlite != nullptr ? " (" + sqlite->message + ")" : std::string();
  switch (CollectorExit::startFailure(error)) {
    case CollectorExit::StartFailure::data:
      return "it is not a Quillmere database" + detail +
             ", and Quillmere writes nothing into another program's file. Move it away, or open Quillmere with --db "
             "and another path, to start a new database.";
    case CollectorExit::StartFailure::damaged:
      return "the file is damaged" + detail +
             ", so nothing more is recorded into it. Quit Quillmere and move it, with its -wal and -shm files, to "
             "another name: a new database then starts in its place, and the old file keeps what could still be "
             "read.";
    // These categories have no sentence of their own and end in the error's generic description
    // plus a full stop.
    case CollectorExit::StartFailure::usage:
    case CollectorExit::StartFailure::io:
    case CollectorExit::StartFailure::busy:
      break;
  }
  return error.description() + ".";
}

}  // namespace

std::optional<std::string> shownPath(const std::string& databasePath, bool isDefault, const std::string& home) {
  const std::string shown = PathText::abbreviatingHome(databasePath, home);
  // Only a default database under home is left unnamed. For example, with home "/Users/a", the
  // default "/Users/a/x.db" gives none, while the same path passed with --db gives "~/x.db".
  if (isDefault && shown.starts_with("~/")) {
    return std::nullopt;
  }
  return shown;
}

Refusal refusal(const StoreError& error, const std::string& databasePath, const std::string& home) {
  // The flag is true only when `why` reaches its "not a Quillmere database" sentence, so the flag
  // and the text always agree.
  const bool newer = error.is<StoreError::UnsupportedSchemaVersion>();
  // Told apart in the order `why` tells them.
  const bool anotherProgramsFile = !newer && !error.is<StoreError::FileSystem>() &&
                                   CollectorExit::startFailure(error) == CollectorExit::StartFailure::data;
  return Refusal{"Quillmere cannot record into " + PathText::abbreviatingHome(databasePath, home) + ": " +
                     why(error, databasePath, home),
                 newer, anotherProgramsFile};
}

}  // namespace WelcomeDatabase
