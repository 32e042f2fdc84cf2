#include "core/storage/OwnSchema.h"

#include <algorithm>
#include <array>
#include <compare>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"

namespace OwnSchema {

namespace {

// One row of sqlite_schema, its definition normalized; none for the indexes
// SQLite makes for a table's keys, which have no text.
struct Object {
  std::string type;
  std::string name;
  std::string table;
  std::optional<std::string> sql;

  friend auto operator<=>(const Object&, const Object&) = default;
};

using Objects = std::set<Object>;

Objects objectsOf(Connection& connection) {
  Statement statement = connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema");
  Objects objects;
  while (statement.step()) {
    std::optional<std::string> sql;
    if (!statement.isNull(3)) {
      sql = normalized(statement.text(3));
    }
    objects.insert(Object{statement.text(0), statement.text(1), statement.text(2), std::move(sql)});
  }
  return objects;
}

// The tables SQLite makes by itself (ANALYZE, AUTOINCREMENT), as it makes them.
bool isSQLiteOwn(const Object& object) {
  static const std::array<Object, 3> tables{
      Object{"table", "sqlite_stat1", "sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)"},
      Object{"table", "sqlite_stat4", "sqlite_stat4", "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"},
      Object{"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
  };
  return std::find(tables.begin(), tables.end(), object) != tables.end();
}

// The objects after each step: entry k - 1 holds version k's.
std::vector<Objects> build(const std::vector<std::string>& steps) {
  const std::shared_ptr<Connection> connection =
      Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  std::vector<Objects> versions;
  versions.reserve(steps.size());
  for (const std::string& step : steps) {
    connection->execute(step);
    versions.push_back(objectsOf(*connection));
  }
  return versions;
}

const std::vector<Objects>& versionsOf(const std::vector<std::string>& steps) {
  static std::mutex mutex;
  // Keyed by the texts themselves: a list of steps may be a temporary.
  static std::map<std::vector<std::string>, std::vector<Objects>> built;
  const std::lock_guard lock(mutex);
  auto found = built.find(steps);
  if (found == built.end()) {
    found = built.emplace(steps, build(steps)).first;
  }
  return found->second;
}

}  // namespace

void require(Connection& connection, const std::string& path, const std::vector<std::string>& steps,
             int64_t version) {
  if (version < 1 || static_cast<uint64_t>(version) > steps.size()) {
    throw StoreError::notAQuillmereDatabase(path);
  }
  Objects found = objectsOf(connection);
  std::erase_if(found, isSQLiteOwn);
  if (found != versionsOf(steps)[static_cast<size_t>(version - 1)]) {
    throw StoreError::notAQuillmereDatabase(path);
  }
}

std::string normalized(std::string_view sql) {
  std::string text;
  text.reserve(sql.size());
  // The quote that ends the quoted text being copied, or 0 outside quotes.
  char closing = 0;
  bool spaceDue = false;
  for (const char character : sql) {
    if (closing != 0) {
      text += character;
      if (character == closing) {
        closing = 0;
      }
      continue;
    }
    if (character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f' ||
        character == '\v') {
      spaceDue = !text.empty();
      continue;
    }
    if (spaceDue) {
      text += ' ';
      spaceDue = false;
    }
    text += character;
    if (character == '\'' || character == '"' || character == '`') {
      closing = character;
    } else if (character == '[') {
      closing = ']';
    }
  }
  return text;
}

}  // namespace OwnSchema
