#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

class Connection;

// One prepared statement. It keeps its connection alive and is finalized when
// it goes away. Parameter indexes start at 1, column indexes at 0. Binding and
// stepping failures throw the connection's StoreError; column readers never
// throw and read NULL as 0, 0.0 or "" (the optional forms give none).
class Statement {
 public:
  Statement(std::shared_ptr<Connection> connection, sqlite3_stmt* handle);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bindInt64(int64_t value, int index);
  void bindDouble(double value, int index);
  void bindBool(bool value, int index);
  void bindNull(int index);
  // Binds a copy of the UTF-8 bytes. A text of 2^31 bytes or more throws `invalidArgument`.
  void bindText(std::string_view text, int index);

  // True for a row, false when done.
  bool step();
  // Resets and clears the bindings; results are ignored so a statement can be
  // reused after a failed step.
  void reset();

  int64_t int64(int column) const;
  double real(int column) const;
  // Invalid UTF-8 sequences become U+FFFD.
  std::string text(int column) const;
  // The stored bytes as they are, for comparing texts the way SQL does; valid
  // until the next step or reset. NULL reads as an empty view.
  std::string_view rawText(int column) const;
  bool isNull(int column) const;

  std::optional<int64_t> optionalInt64(int column) const;
  std::optional<double> optionalReal(int column) const;
  std::optional<std::string> optionalText(int column) const;

  sqlite3_stmt* handle() const { return handle_; }
  const std::shared_ptr<Connection>& connection() const { return connection_; }

 private:
  [[noreturn]] void fail(int result) const;

  std::shared_ptr<Connection> connection_;
  sqlite3_stmt* handle_ = nullptr;
};
