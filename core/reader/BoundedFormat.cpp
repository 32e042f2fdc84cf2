/*
 * Keeps SQLite's printf and format from running long on a %c whose precision is above the
 * connection's length limit. install registers function under both names, with the name itself as
 * user data. function first asks hasHugeCharacterPrecision, which walks the format and takes
 * arguments as the conversions consume them, and returns NULL at once on such a %c. Otherwise it
 * rebuilds the call as a SELECT on a per-thread in-memory connection, where printf and format are
 * still SQLite's own because install is never run there. That connection gets the caller's length
 * limit, and the row or the error is passed back.
 */
#include "core/reader/BoundedFormat.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace BoundedFormat {

bool hasHugeCharacterPrecision(int count, sqlite3_value** values, int64_t limit) {
  const auto* format = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  if (format == nullptr) {
    return false;
  }
  // values[0] is the format, so the first argument a conversion can consume is values[1].
  int next = 1;
  auto intArgument = [&]() -> int64_t {
    // SQLite reads a "*" argument as a C int.
    const int64_t value = next < count ? sqlite3_value_int64(values[next++]) : 0;
    // Only the low 32 bits count: 4294967297 (2^32 + 1) reads as 1, and 2147483648 reads as
    // INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  };
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      continue;
    }
    ++at;
    int64_t precision = -1;
    while (*at != '\0') {
      const char character = *at;
      // Flags and the l length modifier are skipped. A digit run from 1 to 9 is a width, and a '*'
      // width consumes one argument.
      if (std::strchr("-+ #!0,l", character) != nullptr) {
        ++at;
      } else if (character >= '1' && character <= '9') {
        while (*at >= '0' && *at <= '9') {
          ++at;
        }
      } else if (character == '*') {
        intArgument();
        ++at;
      } else if (character == '.') {
        ++at;
        if (*at == '*') {
          // A negative precision counts as its magnitude; the smallest int as none.
          const int64_t value = intArgument();
          precision = value == INT32_MIN ? -1 : (value < 0 ? -value : value);
          ++at;
        } else {
          uint32_t digits = 0;
          for (; *at >= '0' && *at <= '9'; ++at) {
            digits = digits * 10 + static_cast<uint32_t>(*at - '0');
          }
          // Digits wrap in 32 bits and the top bit is dropped: ".3000000000" gives 3000000000 &
          // 0x7fffffff = 852516352.
          precision = digits & 0x7fffffffu;
        }
      } else {
        break;
      }
    }
    // The format ended inside a conversion, so no conversion character follows and no argument is
    // consumed.
    if (*at == '\0') {
      break;
    }
    // "%%" prints a percent sign and consumes no argument.
    if (*at == '%') {
      continue;
    }
    if (*at == 'c' && precision > limit) {
      return true;
    }
    // Every other conversion, a %c within the limit included, consumes one argument, so a later
    // '*' reads the right value.
    ++next;
  }
  return false;
}

namespace {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

struct ConnectionCloser {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};

// A private in-memory connection of this thread that still has SQLite's own
// printf and format.
sqlite3* formattingConnection() {
  // One connection per thread, opened on first use and closed by ConnectionCloser at thread exit.
  // NOMUTEX is enough because no other thread sees it.
  thread_local std::unique_ptr<sqlite3, ConnectionCloser> connection = [] {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr);
    return std::unique_ptr<sqlite3, ConnectionCloser>(handle);
  }();
  return connection.get();
}

void function(sqlite3_context* context, int count, sqlite3_value** values) {
  const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
  if (count < 1) {
    sqlite3_result_null(context);
    return;
  }
  if (hasHugeCharacterPrecision(count, values, limit)) {
    // Such a text would pass the limit, for which SQLite's printf gives NULL.
    sqlite3_result_null(context);
    return;
  }
  sqlite3* formatting = formattingConnection();
  // A null handle is reported as out of memory.
  if (formatting == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  // With the same limit, an over-long result fails there exactly as it would on the caller's
  // connection.
  sqlite3_limit(formatting, SQLITE_LIMIT_LENGTH, limit);
  // The user data is the registered name, so three arguments to printf give "SELECT printf(?1, ?2,
  // ?3)".
  std::string sql = std::string("SELECT ") + static_cast<const char*>(sqlite3_user_data(context)) + "(?1";
  for (int index = 2; index <= count; ++index) {
    sql += ", ?" + std::to_string(index);
  }
  sql += ")";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(formatting, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_result_error(context, sqlite3_errmsg(formatting), -1);
    return;
  }
  const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
  for (int index = 0; index < count; ++index) {
    sqlite3_bind_value(statement.get(), index + 1, values[index]);
  }
  const int result = sqlite3_step(statement.get());
  if (result == SQLITE_ROW) {
    sqlite3_result_value(context, sqlite3_column_value(statement.get(), 0));
  } else if ((sqlite3_extended_errcode(formatting) & 0xFF) == SQLITE_TOOBIG) {
    sqlite3_result_error_toobig(context);
  } else {
    sqlite3_result_error(context, sqlite3_errmsg(formatting), -1);
  }
}

}  // namespace

int install(sqlite3* handle) {
  // Each name is a string literal with static storage, so it stays valid as user data for the life
  // of the connection. An argument count of -1 accepts any number of arguments.
  for (const char* name : {"printf", "format"}) {
    const int result = sqlite3_create_function_v2(handle, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  const_cast<char*>(name), function, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
      return result;
    }
  }
  return SQLITE_OK;
}

}  // namespace BoundedFormat
