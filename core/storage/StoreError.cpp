/*
 * Builds the English description of each StoreError case once, at construction, and provides the
 * named factories that wrap each payload. A variant visitor picks the wording for each case. The
 * file-system case appends the system's strerror words unless the message already contains them,
 * and the timed-out case formats its seconds through shortestDecimal. sqliteCode reads a code only
 * from the Sqlite case.
 */
#include "core/storage/StoreError.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Merges several lambdas into one callable so std::visit can pick the handler by payload type; the
// deduction guide below lets it be built without naming the lambda types.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// " (Operation not permitted)": the system's words for the error, unless the
// message says them already ("cannot be read: Permission denied").
std::string systemWords(const StoreError::FileSystem& error) {
  // Zero means no system error number was recorded, so no words are added.
  if (error.errorNumber == 0) {
    return {};
  }
  const std::string words = std::strerror(error.errorNumber);
  // Example: a message "cannot be read: Permission denied" whose errorNumber's strerror text is
  // "Permission denied" gets nothing more; a message "cannot be read" gets " (Permission denied)"
  // appended.
  return error.message.find(words) != std::string::npos ? std::string() : " (" + words + ")";
}

std::string describe(const StoreError::Payload& payload) {
  using E = StoreError;
  // Every case needs a handler here: adding a case to Payload without one fails to compile.
  return std::visit(
      Overloaded{
          [](const E::DatabaseNotFound& e) { return "database not found at " + e.path; },
          [](const E::NotAQuillmereDatabase& e) { return e.path + " is not a Quillmere database"; },
          [](const E::UnsupportedSchemaVersion& e) {
            return "database schema version " + std::to_string(e.found) + " is newer than the supported version " +
                   std::to_string(e.supported);
          },
          [](const E::ConflictingRecord& e) {
            return "a different record with timestamp " + std::to_string(e.timestamp) + " is already stored";
          },
          [](const E::InvalidRecord& e) { return "record " + std::to_string(e.timestamp) + " is invalid: " + e.reason; },
          [](const E::InvalidArgument& e) { return "invalid argument: " + e.text; },
          [](const E::QueryRejected& e) { return "query rejected: " + e.text; },
          [](const E::QueryTimedOut& e) { return "query stopped after " + shortestDecimal(e.seconds) + " s"; },
          [](const E::FileSystem& e) { return e.path + ": " + e.message + systemWords(e); },
          [](const E::Sqlite& e) { return "SQLite error " + std::to_string(e.code) + ": " + e.message; },
          [](const E::Closed&) { return std::string("the database is closed"); },
      },
      payload);
}

}  // namespace

std::string shortestDecimal(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  // Plain notation for everyday magnitudes, exponent notation for the tiny
  // and the huge, the digits always the shortest that read back exactly.
  const double magnitude = std::fabs(value);
  // Zero counts as plain so that it prints "0.0" rather than an exponent form. Example: 2.5e-05 is
  // below 1e-4 and prints "2.5e-05", while 1234.5 prints "1234.5".
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  // Fixed format drops the fraction of a whole number, so 5 gives "5" and becomes "5.0";
  // scientific output already carries an exponent.
  if (plain && text.find('.') == std::string::npos) {
    text += ".0";
  }
  return text;
}

// description_ is built from payload_, which is declared first and so already holds the moved
// payload; reading the parameter here would see a moved-from variant.
StoreError::StoreError(Payload payload) : payload_(std::move(payload)), description_(describe(payload_)) {}

StoreError StoreError::databaseNotFound(std::string path) { return StoreError(DatabaseNotFound{std::move(path)}); }
StoreError StoreError::notAQuillmereDatabase(std::string path) {
  return StoreError(NotAQuillmereDatabase{std::move(path)});
}
StoreError StoreError::unsupportedSchemaVersion(int64_t found, int64_t supported) {
  return StoreError(UnsupportedSchemaVersion{found, supported});
}
StoreError StoreError::conflictingRecord(int64_t timestamp) { return StoreError(ConflictingRecord{timestamp}); }
StoreError StoreError::invalidRecord(int64_t timestamp, std::string reason) {
  return StoreError(InvalidRecord{timestamp, std::move(reason)});
}
StoreError StoreError::invalidArgument(std::string text) { return StoreError(InvalidArgument{std::move(text)}); }
StoreError StoreError::queryRejected(std::string text) { return StoreError(QueryRejected{std::move(text)}); }
StoreError StoreError::queryTimedOut(double seconds) { return StoreError(QueryTimedOut{seconds}); }
StoreError StoreError::fileSystem(std::string path, int32_t errorNumber, std::string message) {
  return StoreError(FileSystem{std::move(path), errorNumber, std::move(message)});
}
StoreError StoreError::sqlite(int32_t code, std::string message) { return StoreError(Sqlite{code, std::move(message)}); }
StoreError StoreError::closed() { return StoreError(Closed{}); }

// Zero for every other case, which is also SQLITE_OK, so it never matches an error code.
int32_t StoreError::sqliteCode() const {
  const auto* error = as<Sqlite>();
  return error != nullptr ? error->code : 0;
}
