/*
 * Wraps one SQLite prepared statement: the binders set parameters and throw through fail, step
 * advances it, and the column readers turn the current row into integers, doubles and text, with
 * optional forms that tell NULL apart. The shared connection pointer keeps the connection alive as
 * long as the statement and supplies the error built from a failing result code. A moved-from
 * statement holds a null handle and a null connection. Callers bind, step until false, then reset
 * before binding again.
 */
#include "core/storage/Statement.h"

#include <limits>
#include <utility>

#include "base/UnicodeText.h"
#include "core/storage/Connection.h"

Statement::Statement(std::shared_ptr<Connection> connection, sqlite3_stmt* handle)
    : connection_(std::move(connection)), handle_(handle) {}

// sqlite3_finalize accepts a null handle, so destroying a moved-from statement does nothing.
Statement::~Statement() {
  sqlite3_finalize(handle_);
  // The connection reference goes after the finalize (member order).
}

Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_)), handle_(std::exchange(other.handle_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle this object held is finalized before it takes over the other's, so it is not
    // leaked.
    sqlite3_finalize(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

void Statement::fail(int result) const {
  // A moved-from statement has no connection to describe the failure, so it reports a closed
  // database.
  if (connection_ == nullptr) {
    throw StoreError::closed();
  }
  throw connection_->error(result);
}

void Statement::bindInt64(int64_t value, int index) {
  if (const int result = sqlite3_bind_int64(handle_, index, value); result != SQLITE_OK) {
    fail(result);
  }
}

void Statement::bindDouble(double value, int index) {
  if (const int result = sqlite3_bind_double(handle_, index, value); result != SQLITE_OK) {
    fail(result);
  }
}

void Statement::bindBool(bool value, int index) { bindInt64(value ? 1 : 0, index); }

void Statement::bindNull(int index) {
  if (const int result = sqlite3_bind_null(handle_, index); result != SQLITE_OK) {
    fail(result);
  }
}

void Statement::bindText(std::string_view text, int index) {
  // sqlite3_bind_text takes an int length, and a larger size would wrap when cast below.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    throw StoreError::invalidArgument("a text of " + std::to_string(text.size()) + " bytes is too long to store");
  }
  // A null pointer would bind NULL; an empty text must stay a text.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after this
  // call.
  if (const int result = sqlite3_bind_text(handle_, index, bytes, static_cast<int>(text.size()), SQLITE_TRANSIENT);
      result != SQLITE_OK) {
    fail(result);
  }
}

bool Statement::step() {
  const int result = sqlite3_step(handle_);
  if (result == SQLITE_ROW) {
    return true;
  }
  if (result == SQLITE_DONE) {
    return false;
  }
  // Any other result, such as SQLITE_BUSY or a constraint failure, throws; fail never returns, so
  // nothing follows.
  fail(result);
}

void Statement::reset() {
  sqlite3_reset(handle_);
  sqlite3_clear_bindings(handle_);
}

int64_t Statement::int64(int column) const { return sqlite3_column_int64(handle_, column); }

double Statement::real(int column) const { return sqlite3_column_double(handle_, column); }

std::string Statement::text(int column) const { return UnicodeText::replacingInvalidUtf8(rawText(column)); }

std::string_view Statement::rawText(int column) const {
  // The text is fetched before sqlite3_column_bytes so that the byte count describes the value's
  // text form, including when a number is converted.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
  if (bytes == nullptr) {
    return {};
  }
  const int count = sqlite3_column_bytes(handle_, column);
  return std::string_view(bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_NULL; }

std::optional<int64_t> Statement::optionalInt64(int column) const {
  // A value of the asked type and a NULL are read without a conversion, so
  // the type can still be asked afterwards, and only a 0 can be a NULL: one
  // call for most values instead of two.
  const int64_t value = int64(column);
  if (value == 0 && isNull(column)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> Statement::optionalReal(int column) const {
  // As for integers: only a 0 can be a NULL.
  const double value = real(column);
  if (value == 0 && isNull(column)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> Statement::optionalText(int column) const {
  // NULL is checked first because text reads NULL as an empty string, which could not be told
  // apart from a stored empty text.
  if (isNull(column)) {
    return std::nullopt;
  }
  return text(column);
}
