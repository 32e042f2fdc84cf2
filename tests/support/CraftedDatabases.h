#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A change made to a collector database after its migrations, which leaves
// its identity and version as ours but its schema not: every program is to
// refuse the file as not a Quillmere database before it reads a row.
struct CraftedSchema {
  std::string name;
  std::string sql;
};

// A view in place of a table (one that reads without end), an extra
// trigger, view and index, a view and a table defined otherwise, a view
// missing, and the objects of version 9 stamped as version 5.
const std::vector<CraftedSchema>& craftedCollectorSchemas();

// A collector database of the current schema at `path`, holding one minute,
// with `sql` run on it afterwards.
void writeCraftedCollectorDatabase(const std::string& path, const std::string& sql);

}  // namespace testing_support
