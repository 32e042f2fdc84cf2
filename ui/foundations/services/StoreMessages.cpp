/*
 * Turns failures from the collector database and the user-state database into one sentence for the
 * user. message chooses among StoreError cases by their kind, and for SQLite errors by the primary
 * result code; any other std::exception gives its what() text. The exception_ptr overloads rethrow
 * the error to reach those cases. userStateMessage first tries advice about the statuses-and-notes
 * file (newer schema, another owner, no permission, no space, damage, read-only) and falls back to
 * message for anything it does not match.
 */
#include "ui/foundations/services/StoreMessages.h"

#include "ui/foundations/services/UserStateMessages.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/storage/DatabasePathCheck.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/text/ProductWebsite.h"

namespace StoreMessages {

namespace {

constexpr const char* unknownError = "An unknown error occurred.";

// "It was written by a newer version … Install the latest Quillmere from <site>".
std::string newerSchemaLead(const StoreError::UnsupportedSchemaVersion& newer) {
  // Both the schema found and the highest one this build reads appear, e.g. "(schema 12; this
  // version reads up to 10)".
  return "It was written by a newer version of Quillmere (schema " + std::to_string(newer.found) +
         "; this version reads up to " + std::to_string(newer.supported) + "). Install the latest Quillmere from " +
         std::string(ProductWebsite::url);
}

std::string storeMessage(const StoreError& error) {
  if (const auto* missing = error.as<StoreError::DatabaseNotFound>()) {
    return "There is no Quillmere database at " + missing->path + " yet.";
  }
  if (const auto* foreign = error.as<StoreError::NotAQuillmereDatabase>()) {
    return foreign->path + " is not a Quillmere database.";
  }
  // This collector-database ending offers the set-aside in Settings › Database; userStateMessage
  // ends the same lead differently.
  if (const auto* newer = error.as<StoreError::UnsupportedSchemaVersion>()) {
    return newerSchemaLead(*newer) +
           ": nothing recorded is lost. Or set this database aside in Settings › Database and start a new one.";
  }
  if (const auto* sqlite = error.as<StoreError::Sqlite>()) {
    // Extended result codes keep the primary code in their low byte, so each extended variant of
    // BUSY, LOCKED, NOTADB or CORRUPT lands in its primary case.
    switch (sqlite->code & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return "The database is busy (" + sqlite->message + "). Quillmere tries again shortly.";
      case SQLITE_NOTADB:
        return "The file is not a Quillmere database (" + sqlite->message + ").";
      case SQLITE_CORRUPT:
        return "The database file is damaged (" + sqlite->message +
               "). Nothing more is recorded into it: set it aside (move it, with its -wal and -shm files, to another "
               "name) and start recording again in Settings › Collector to begin a new database.";
      default:
        // The unmatched case prints the full extended code, not the masked one.
        return "SQLite error " + std::to_string(sqlite->code) + ": " + sqlite->message + ".";
    }
  }
  return error.description();
}

// " (<path>)", or nothing without a path.
std::string named(const std::string& path) { return path.empty() ? std::string() : " (" + path + ")"; }

}  // namespace

std::string message(const std::exception& error) {
  if (const auto* store = dynamic_cast<const StoreError*>(&error)) {
    return storeMessage(*store);
  }
  return error.what();
}

std::string message(const std::exception_ptr& error) {
  // A null pointer holds no error to rethrow, so it gets the general sentence directly.
  if (!error) {
    return unknownError;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return message(caught);
  } catch (...) {
    return unknownError;
  }
}

// An empty path leaves the file's location out of every sentence, since named gives nothing for
// it.
std::string userStateMessage(const std::exception_ptr& error) { return userStateMessage(error, std::string()); }

std::string userStateMessage(const std::exception_ptr& error, const std::string& path) {
  try {
    // A null error skips the rethrow and reaches message, which gives the general sentence.
    if (error) {
      std::rethrow_exception(error);
    }
  } catch (const StoreError& store) {
    // Settings › Database sets the collector's database aside, not this
    // one, and the collector has nothing to do with it: each cause says what
    // the person can do about this file.
    if (const auto* newer = store.as<StoreError::UnsupportedSchemaVersion>()) {
      return newerSchemaLead(*newer) + ": no status or note is lost.";
    }
    // Another user's file is neither read nor written: write access would
    // not help.
    if (DatabasePathCheck::isNotOwnFile(store)) {
      // The file-system error's own text, placed after the file's name, says what is wrong with
      // the file's owner.
      return "The file of statuses and notes" + named(path) + " " + store.as<StoreError::FileSystem>()->message + ".";
    }
    if (const auto* file = store.as<StoreError::FileSystem>();
        file != nullptr && (file->errorNumber == EACCES || file->errorNumber == EPERM || file->errorNumber == EROFS)) {
      // A message that starts with "cannot be written: " loses that lead, so "cannot be written:
      // read-only" becomes "cannot be written (read-only)" rather than repeating it.
      constexpr std::string_view written = "cannot be written: ";
      const std::string why =
          file->message.starts_with(written) ? file->message.substr(written.size()) : file->message;
      return "The file of statuses and notes" + named(path) + " cannot be written (" + why +
             "). Give your user write access to it and to its folder, then try again.";
    }
    // A write that found no room names what ran out, in the system's words.
    if (const auto* file = store.as<StoreError::FileSystem>();
        file != nullptr && (file->errorNumber == ENOSPC || file->errorNumber == EDQUOT)) {
      // strerror adds the system's own words for ENOSPC or EDQUOT after the store's message.
      return "The file of statuses and notes" + named(path) + " cannot be written: " + file->message + " (" +
             std::strerror(file->errorNumber) + "). Free some space, then try again.";
    }
    if (const auto* sqlite = store.as<StoreError::Sqlite>()) {
      switch (sqlite->code & 0xFF) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
          return "The file of statuses and notes" + named(path) + " is damaged (" + sqlite->message +
                 "). Quit Quillmere and move it, with its -wal and -shm files, to another name: Quillmere then "
                 "starts a new one, and the old file keeps what could still be read.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
          return "The file of statuses and notes" + named(path) + " cannot be written (" + sqlite->message +
                 "). Give your user write access to it and to its folder, then try again.";
        default:
          // Any other SQLite code leaves the catch and gets the general wording below.
          break;
      }
    }
  } catch (...) {
  }
  // Every case not returned above, including errors that are not a StoreError, ends here with the
  // wording of message.
  return message(error);
}

}  // namespace StoreMessages
