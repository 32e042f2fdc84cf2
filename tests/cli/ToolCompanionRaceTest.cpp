// The tool's commands meet another user's "-wal" and "-shm", made in a
// folder open to all at the moment SQLite first opens the database (after
// every check the tool makes before): the command stops with 74 naming the
// file and its owner, nothing of it is read (another user's forged rows
// included) and nothing written, and the user's files are as they were.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/ToolArguments.h"
#include "cli/ToolCommands.h"
#include "cli/ToolError.h"
#include "core/storage/StoreWriter.h"
#include "tests/support/CompanionRace.h"
#include "tests/support/TempDir.h"
#include "tests/ui/BatteryMinutes.h"

namespace tool_companion_race_test {

using testing_support::readFile;
namespace fs = std::filesystem;

TEST(ToolCompanionRaceTest, AnotherUsersCompanionsMadeAtTheOpenStopTheCommand) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may make files of another user";
  }
  testing_support::TempDir dir;
  const fs::path database = dir / "shared/q.sqlite";
  const fs::path userState = dir / "shared/user.sqlite";
  // 45 minutes on battery at 22 W ending a few minutes ago, losing half a
  // percent a minute: a fast drain to note.
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::create_directories(database.parent_path());
  StoreWriter(database.string()).append(batteryMinutes(now / 60 * 60 - 60 * 50, 45, 22.0, 0.5));
  ToolCommands::Context context;
  context.databasePath = database.string();
  context.userStatePath = userState.string();
  context.now = now;
  context.author = "tester";
  const auto run = [&](const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    ToolCommands::run(ToolArguments::parse(arguments), context, out, err);
    return out.str();
  };
  const std::string id = nlohmann::json::parse(run({"findings", "--json"}))["report"]["findings"][0]["id"];
  run({"note", id, "The user's own note."});

  const std::string reading =
      "belongs to another user (uid 65533); Quillmere reads the files SQLite keeps beside a database only where "
      "they are the user's own or the database owner's (Operation not permitted)";
  struct Case {
    std::vector<std::string> arguments;
    fs::path raced;
    std::string message;
  };
  const std::string forgedCount = "SELECT count(*) FROM process_name WHERE name LIKE 'FORGED-%'";
  const Case cases[] = {
      {{"status"}, database,
       "cannot read the database " + database.string() + ": " + database.string() + "-wal: " + reading},
      {{"query", forgedCount}, database,
       "cannot read the database " + database.string() + ": " + database.string() + "-wal: " + reading},
      {{"note", id, "Another note."}, userState,
       // note reads the records first (to find the id a finding's notes were
       // left under), so the reading open meets the companion.
       "cannot use the notes and statuses at " + userState.string() + ": " + userState.string() + "-wal: " + reading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // The user's own empty companions that earlier reads left go, as a
    // collector's last close removes them.
    for (const fs::path& file : {database, userState}) {
      fs::remove(file.string() + "-wal");
      fs::remove(file.string() + "-shm");
    }
    const testing_support::ForgedCompanions forged =
        testing_support::forgedCompanions(database, "INSERT INTO process_name (name) VALUES ('FORGED-1')");
    const std::string before = readFile(c.raced);
    {
      const testing_support::CompanionRace race(c.raced, c.raced == database ? forged
                                                                          : testing_support::ForgedCompanions{});
      try {
        run(c.arguments);
        ADD_FAILURE() << "the command ran with another user's companions";
      } catch (const ToolError& error) {
        EXPECT_EQ(error.status(), 74);
        EXPECT_EQ(std::string(error.what()), c.message);
      }
      EXPECT_TRUE(race.happened());
    }
    EXPECT_TRUE(readFile(c.raced) == before);
    if (c.raced == database) {
      EXPECT_TRUE(readFile(database.string() + "-wal") == forged.wal);
      EXPECT_TRUE(readFile(database.string() + "-shm") == forged.shm);
    } else {
      EXPECT_EQ(fs::file_size(userState.string() + "-wal"), 0u);
      EXPECT_EQ(fs::file_size(userState.string() + "-shm"), 0u);
    }
  }
}

}  // namespace tool_companion_race_test
