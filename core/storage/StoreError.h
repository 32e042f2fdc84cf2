#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

// The one error of every storage failure. Each case carries its own payload;
// two errors are equal when their cases and payloads are equal. `what()` is
// the English description shown to users and written to logs.
class StoreError : public std::exception {
 public:
  struct DatabaseNotFound {
    std::string path;
    friend bool operator==(const DatabaseNotFound&, const DatabaseNotFound&) = default;
  };
  struct NotAQuillmereDatabase {
    std::string path;
    friend bool operator==(const NotAQuillmereDatabase&, const NotAQuillmereDatabase&) = default;
  };
  struct UnsupportedSchemaVersion {
    int64_t found = 0;
    int64_t supported = 0;
    friend bool operator==(const UnsupportedSchemaVersion&, const UnsupportedSchemaVersion&) = default;
  };
  struct ConflictingRecord {
    int64_t timestamp = 0;
    friend bool operator==(const ConflictingRecord&, const ConflictingRecord&) = default;
  };
  struct InvalidRecord {
    int64_t timestamp = 0;
    std::string reason;
    friend bool operator==(const InvalidRecord&, const InvalidRecord&) = default;
  };
  struct InvalidArgument {
    std::string text;
    friend bool operator==(const InvalidArgument&, const InvalidArgument&) = default;
  };
  struct QueryRejected {
    std::string text;
    friend bool operator==(const QueryRejected&, const QueryRejected&) = default;
  };
  struct QueryTimedOut {
    double seconds = 0;
    friend bool operator==(const QueryTimedOut&, const QueryTimedOut&) = default;
  };
  struct FileSystem {
    std::string path;
    int32_t errorNumber = 0;
    std::string message;
    friend bool operator==(const FileSystem&, const FileSystem&) = default;
  };
  struct Sqlite {
    int32_t code = 0;
    std::string message;
    friend bool operator==(const Sqlite&, const Sqlite&) = default;
  };
  struct Closed {
    friend bool operator==(const Closed&, const Closed&) = default;
  };

  // The cases, in this order.
  using Payload = std::variant<DatabaseNotFound, NotAQuillmereDatabase, UnsupportedSchemaVersion, ConflictingRecord,
                               InvalidRecord, InvalidArgument, QueryRejected, QueryTimedOut, FileSystem, Sqlite, Closed>;

  explicit StoreError(Payload payload);

  static StoreError databaseNotFound(std::string path);
  static StoreError notAQuillmereDatabase(std::string path);
  static StoreError unsupportedSchemaVersion(int64_t found, int64_t supported);
  static StoreError conflictingRecord(int64_t timestamp);
  static StoreError invalidRecord(int64_t timestamp, std::string reason);
  static StoreError invalidArgument(std::string text);
  static StoreError queryRejected(std::string text);
  static StoreError queryTimedOut(double seconds);
  static StoreError fileSystem(std::string path, int32_t errorNumber, std::string message);
  static StoreError sqlite(int32_t code, std::string message);
  static StoreError closed();

  const Payload& payload() const { return payload_; }

  // The payload of one case, or null when the error is another case.
  template <typename Case>
  const Case* as() const {
    return std::get_if<Case>(&payload_);
  }
  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(payload_);
  }

  // SQLite's extended result code of the `sqlite` case, else 0.
  int32_t sqliteCode() const;

  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const StoreError& a, const StoreError& b) { return a.payload_ == b.payload_; }

 private:
  Payload payload_;
  std::string description_;
};

// A double in its shortest round-trip decimal form, always with a fractional
// part or an exponent: 5 is written "5.0", 0.25 "0.25", 1e-05 "1e-05".
std::string shortestDecimal(double value);
