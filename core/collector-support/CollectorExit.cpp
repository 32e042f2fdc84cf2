/*
 * Sorts a start failure into a class, turns errors into log text and maps each class to an exit
 * status. With --agent, failures a restart cannot fix become 0. startFailure and isDamage read
 * SQLite's result code from a StoreError, and failureMessage asks status whether --agent changed
 * the outcome.
 */
#include "core/collector-support/CollectorExit.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "core/storage/ResourceShortage.h"
#include "core/storage/StoreError.h"

namespace CollectorExit {

namespace {

// The SQLITE_CORRUPT and SQLITE_NOTADB primary result codes.
constexpr int32_t kSqliteCorrupt = 11;
constexpr int32_t kSqliteNotADatabase = 26;

}  // namespace

StartFailure startFailure(const std::exception& error) {
  const auto* store = dynamic_cast<const StoreError*>(&error);
  // Anything that is not a StoreError, such as a system error, counts as io.
  if (store == nullptr) {
    return StartFailure::io;
  }
  const auto* sqlite = store->as<StoreError::Sqlite>();
  // Extended result codes keep the primary code in their low 8 bits.
  if (store->is<StoreError::NotAQuillmereDatabase>() || store->is<StoreError::UnsupportedSchemaVersion>() ||
      (sqlite != nullptr && (sqlite->code & 0xff) == kSqliteNotADatabase)) {
    // A NOTADB code, 26 itself or an extended code whose low byte is 26, is classed as data here.
    // isDamage and setAsideAdvice treat the same code as damage.
    return StartFailure::data;
  }
  if (sqlite != nullptr && (sqlite->code & 0xff) == kSqliteCorrupt) {
    return StartFailure::damaged;
  }
  return StartFailure::io;
}

bool isDamage(const std::exception& error) {
  const auto* store = dynamic_cast<const StoreError*>(&error);
  const auto* sqlite = store != nullptr ? store->as<StoreError::Sqlite>() : nullptr;
  // Extended result codes keep the primary code in their low 8 bits.
  return sqlite != nullptr && ((sqlite->code & 0xff) == kSqliteCorrupt || (sqlite->code & 0xff) == kSqliteNotADatabase);
}

std::string setAsideAdvice(const std::exception& error, const std::string& databasePath) {
  if (!isDamage(error)) {
    return "";
  }
  return "; " + databasePath + " is damaged or not a database and is left as it is: set it aside (move it, with " +
         "its -wal and -shm files if any, to another name) and start the collector again to begin a new database";
}

std::string failureText(const std::exception& error) {
  // Checked first: a bad_alloc's what() text is replaced by a plain phrase.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "out of memory";
  }
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  // Only codes in the generic and system categories are errno numbers, so only those are explained
  // further.
  if (system == nullptr || (system->code().category() != std::generic_category() &&
                            system->code().category() != std::system_category())) {
    return error.what();
  }
  const int number = system->code().value();
  // EAGAIN is handled here before the shortage lookup, with its own explanation.
  if (number == EAGAIN) {
    return std::string(error.what()) + ": no more threads or processes may be started";
  }
  const auto shortage = ResourceShortage::ofErrno(number, ResourceShortage::openFileLimit());
  return shortage ? std::string(error.what()) + ": " + *shortage : error.what();
}

int status(StartFailure failure, bool agent) {
  switch (failure) {
    case StartFailure::usage:
      return agent ? 0 : 64;
    case StartFailure::data:
      return agent ? 0 : 65;
    case StartFailure::damaged:
      return agent ? 0 : 74;
    case StartFailure::io:
      return 74;
    case StartFailure::busy:
      return 75;
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return 74;
}

std::string failureMessage(const std::string& message, StartFailure failure, bool agent) {
  // The suffix is added only when --agent turned a nonzero status into 0. io stays 74 and busy
  // stays 75 either way, so they never get it.
  const bool agentMadeZero = status(failure, agent) == 0 && status(failure, false) != 0;
  return agentMadeZero ? message + std::string(agentSuffix) : message;
}

bool agentRequested(const std::vector<std::string>& arguments) {
  // Matches an exact '--agent' anywhere without parsing, so a status can still be chosen after
  // parse() threw. '--agent=x' does not match, but the path in '--db --agent' does.
  return std::find(arguments.begin(), arguments.end(), "--agent") != arguments.end();
}

}  // namespace CollectorExit
