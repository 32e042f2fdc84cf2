// The `quillmere` program run as a person or an agent runs it, on a small
// recorded database: every command's main path, its JSON read back with the
// core's own forms, and bad input, which gets its status and message and
// changes no file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/collector-support/CollectorPause.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingUserRecord.h"
#include "core/findings/FindingsReport.h"
#include "core/findings/QuillmereInfo.h"
#include "core/findings/UserStateStore.h"
#include "core/reader/DisplayText.h"
#include "core/storage/CollectorSchema.h"
#include "core/storage/Connection.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreLocation.h"
#include "platform/HomeFolder.h"
#include "tests/cli/ToolFixture.h"
#include "tests/support/AccessAcl.h"
#include "tests/support/CraftedDatabases.h"
#include "tests/support/LongPath.h"
#include "tests/support/OtherProcess.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Unprivileged.h"

namespace tool_program_test {

using namespace tool_testing;
using Json = nlohmann::ordered_json;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Overwrites whole pages of an SQLite file with garbage, as `dd` over a
// page would: pages `first` to `last`, counted from 1.
// An empty file another user made first, open for all to write, as in a
// shared sticky folder (needs root).
void giveAway(const std::string& path) {
  testing_support::writeFile(path, "");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chown(path.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
}

void damagePages(const fs::path& path, int first, int last) {
  const int64_t pageSize = 4096;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((first - 1) * pageSize);
  const std::string garbage(static_cast<size_t>(pageSize * (last - first + 1)), '\xA5');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// The first page of `table` in the SQLite file, read without making
// anything beside the file.
int rootPageOf(const fs::path& path, const std::string& table) {
  const auto connection =
      Connection::open("file:" + path.string() + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  Statement statement = connection->prepare("SELECT rootpage FROM sqlite_schema WHERE name = ?1");
  statement.bindText(table, 1);
  return statement.step() ? static_cast<int>(statement.int64(0)) : 0;
}

// Overwrites the first page of `table` with garbage.
void damageTable(const fs::path& path, const std::string& table) {
  const int page = rootPageOf(path, table);
  ASSERT_GT(page, 1) << table;
  damagePages(path, page, page);
}

class ToolProgramTest : public testing::Test {
 protected:
  ToolProgramTest() : lastReading(recordFastDrain(database)) {}

  // A run on the fixture database through --db.
  testing_support::ChildProcess::Result run(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--db", database.string()});
    return runTool(arguments);
  }

  // The output of a run that must succeed.
  std::string output(const std::vector<std::string>& arguments) {
    const testing_support::ChildProcess::Result result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
  }

  Json json(const std::vector<std::string>& arguments) { return Json::parse(output(arguments)); }

  // The fast drain's id, from the JSON of the findings.
  std::string drainID() {
    const FindingsReport report = json({"findings", "--json"})["report"].get<FindingsReport>();
    const auto drain = std::find_if(report.findings.begin(), report.findings.end(),
                                    [](const Finding& finding) { return finding.rule == FindingRule::fastDrain; });
    EXPECT_NE(drain, report.findings.end());
    return drain == report.findings.end() ? std::string() : drain->id;
  }

  TempDir dir;
  const std::filesystem::path database = dir / "data/quillmere.sqlite";
  const std::filesystem::path userState = dir / "data/user.sqlite";
  const int64_t lastReading;
};

TEST_F(ToolProgramTest, StatusDescribesTheRecordingInTextAndJson) {
  const std::string text = output({"status"});
  EXPECT_NE(text.find("Database: " + database.string()), std::string::npos) << text;
  EXPECT_NE(text.find("Readings: 45 readings about 1m apart, from "), std::string::npos) << text;
  EXPECT_NE(text.find("Collector: none is recording to this database"), std::string::npos) << text;
  EXPECT_NE(text.find("Notes and statuses: " + userState.string()), std::string::npos) << text;
  const size_t check = text.rfind("\nDamage check: none found in the whole file, in ");
  ASSERT_NE(check, std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" s\n")) << text;

  const Json status = json({"status", "--json"});
  EXPECT_EQ(status["summary"]["path"], database.string());
  EXPECT_EQ(status["summary"]["sampleCount"], kMinutes);
  EXPECT_EQ(status["summary"]["lastSampleAt"], lastReading);
  EXPECT_EQ(status["summary"]["tiers"][0]["tier"], "minute");
  EXPECT_EQ(status["collectorRunning"], false);
  EXPECT_EQ(status["userStatePath"], userState.string());

  // A program that is not Quillmere's collector holding the lock is named,
  // not taken for a collector recording.
  testing_support::OtherProcess holder = testing_support::OtherProcess::flockTool(database.string() + ".lock");
  ASSERT_EQ(holder.answer(), "held\n");
  const std::string held = output({"status"});
  EXPECT_NE(held.find("\nCollector: not recording. flock (pid "), std::string::npos) << held;
  EXPECT_NE(held.find(") holds the database's lock: it is not Quillmere's collector, and no collector can record into "
                      "the database until it quits (kill "),
            std::string::npos)
      << held;
  EXPECT_EQ(json({"status", "--json"})["collectorRunning"], true);
}

// The readings are counted as they are, whatever the collector's interval,
// and the interval is named.
TEST_F(ToolProgramTest, StatusCountsReadingsAndNamesTheirInterval) {
  struct Case {
    int count;
    int64_t seconds;
    std::string line;
  };
  const Case cases[] = {{105, 5, "Readings: 105 readings about 5s apart, from "},
                        {3, 300, "Readings: 3 readings about 5m apart, from "},
                        {1, 5, "Readings: 1 reading, from "}};
  for (const Case& c : cases) {
    const std::filesystem::path other = dir / ("every-" + std::to_string(c.seconds) + "-" + std::to_string(c.count)) /
                                        "q.sqlite";
    std::filesystem::create_directories(other.parent_path());
    std::vector<IntervalRecord> records = batteryMinutes(unixNow() - 3600, c.count, 10.0, 0.01);
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].timestamp = unixNow() - 3600 + c.seconds * static_cast<int64_t>(i + 1);
      records[i].intervalSeconds = static_cast<double>(c.seconds);
    }
    StoreWriter(other.string()).append(records);
    const testing_support::ChildProcess::Result result = runTool({"status", "--db", other.string()});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
  }
}

TEST_F(ToolProgramTest, TheAgentGuideExplainsTheWorkflowAndTheDatabase) {
  const std::string guide = output({"agent-guide"});
  for (const std::string& part :
       {std::string("Quillmere agent guide"), std::string("What is measured"), std::string("Workflow"),
        std::string("How to read a finding"), std::string("Quillmere database guide (schema version 9)"),
        "The collector database: " + database.string(), "Notes and statuses: " + userState.string()}) {
    EXPECT_NE(guide.find(part), std::string::npos) << part;
  }
  // The guide reads no database: it helps before anything was recorded too.
  EXPECT_EQ(runTool({"agent-guide", "--db", (dir / "none/q.sqlite").string()}).status, 0);
}

TEST_F(ToolProgramTest, FindingsListTheWeeksFindingsWithTheirStates) {
  const Json listed = json({"findings", "--json"});
  EXPECT_EQ(listed["database"], database.string());
  const FindingsReport report = listed["report"].get<FindingsReport>();
  EXPECT_EQ(report.sampleCount, kMinutes);
  EXPECT_EQ(report.until - report.since, 604800);
  ASSERT_FALSE(report.findings.empty());
  ASSERT_EQ(listed["states"].size(), report.findings.size());
  for (const Finding& finding : report.findings) {
    const FindingState state = listed["states"][finding.id].get<FindingState>();
    EXPECT_EQ(state, FindingState{}) << finding.id;
  }

  const std::string text = output({"findings"});
  EXPECT_NE(text.find("in the last 7 days (45 readings"), std::string::npos) << text;
  for (const Finding& finding : report.findings) {
    EXPECT_NE(text.find(finding.id + "  " + std::string(toString(finding.severity))), std::string::npos) << text;
  }
  // Listing creates no user-state file.
  EXPECT_FALSE(std::filesystem::exists(userState));
}

TEST_F(ToolProgramTest, AFindingInFullCarriesItsEvidenceQueriesAndNotes) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const Json shown = json({"finding", id, "--json"});
  const Finding finding = shown["finding"].get<Finding>();
  EXPECT_EQ(finding.id, id);
  EXPECT_EQ(finding.rule, FindingRule::fastDrain);
  EXPECT_EQ(shown["state"].get<FindingState>(), FindingState{});
  EXPECT_TRUE(shown["history"].empty());
  EXPECT_TRUE(shown["notes"].empty());

  const std::string text = output({"finding", id});
  EXPECT_NE(text.find("id " + id + " · rule fast-drain"), std::string::npos) << text;
  EXPECT_NE(text.find("Evidence:"), std::string::npos) << text;
  EXPECT_NE(text.find("Advice: "), std::string::npos) << text;
  for (const FindingQuery& query : finding.queries) {
    EXPECT_NE(text.find(query.purpose), std::string::npos) << text;
  }
  EXPECT_NE(text.find("0 notes"), std::string::npos) << text;
}

TEST_F(ToolProgramTest, NotesAndResolutionsAreWrittenWhereTheAppReadsThem) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const Json note =
      json({"note", id, "The nightly backup ran on battery.\nMoved it to 02:00.", "--author", "Agent K", "--json"});
  const FindingNote stored = note.get<FindingNote>();
  EXPECT_EQ(stored.author, "Agent K");
  EXPECT_EQ(stored.source, "cli");
  EXPECT_EQ(stored.text, "The nightly backup ran on battery.\nMoved it to 02:00.");
  const std::string plain = output({"note", id, "Second look: still fine."});
  EXPECT_NE(plain.find("Noted on " + id + " by "), std::string::npos) << plain;

  const Json resolved = json({"resolve", id, "--author", "Agent K", "--json"});
  const FindingStatusChange change = resolved.get<FindingStatusChange>();
  EXPECT_EQ(change.status, FindingStatus::resolved);
  EXPECT_EQ(change.source, "cli");

  // The user-state database the app reads, beside the collector database.
  const FindingUserRecord record = UserStateStore::openExisting(userState.string())->userRecord(id, std::nullopt, 50);
  ASSERT_EQ(record.notes.size(), 2u);
  EXPECT_EQ(record.notes[0], stored);
  ASSERT_TRUE(record.latest.has_value());
  EXPECT_EQ(record.latest->author, "Agent K");

  const Json shown = json({"finding", id, "--json"});
  const FindingState state = shown["state"].get<FindingState>();
  EXPECT_EQ(state.status, FindingStatus::resolved);
  EXPECT_EQ(state.noteCount, 2);
  EXPECT_EQ(state.setVia, "cli");
  EXPECT_EQ(shown["notes"].size(), 2u);
  EXPECT_EQ(json({"findings", "--json"})["states"][id].get<FindingState>(), state);
  const std::string text = output({"finding", id});
  EXPECT_NE(text.find("2 notes:"), std::string::npos) << text;
  EXPECT_NE(text.find("    Moved it to 02:00."), std::string::npos) << text;
  EXPECT_NE(text.find("resolved by Agent K (cli)"), std::string::npos) << text;
}

// Three programs write notes to one notes file at once, as an agent does
// while the app marks findings seen: they wait for each other, every note is
// written and every one kept.
TEST_F(ToolProgramTest, WritersOfNotesAtOnceAllSucceed) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  constexpr int writers = 3;
  constexpr int notesEach = 15;
  // Each writer notes one after another and tells of every failure.
  const std::string loop = "i=0; failed=0; while [ $i -lt " + std::to_string(notesEach) +
                           " ]; do i=$((i + 1)); out=$(\"$0\" note \"$1\" \"note $i\" --author \"$2\" --db \"$3\" 2>&1)"
                           " || { echo \"$2 note $i: $out\"; failed=$((failed + 1)); }; done; exit $failed";
  std::vector<std::unique_ptr<testing_support::ChildProcess>> running;
  for (int writer = 0; writer < writers; ++writer) {
    running.push_back(std::make_unique<testing_support::ChildProcess>(testing_support::ChildProcess::Options{
        {"/bin/sh", "-c", loop, toolPath, id, "writer " + std::to_string(writer), database.string()},
        toolEnvironment(),
        {}}));
  }
  for (const auto& process : running) {
    EXPECT_EQ(process->wait(std::chrono::seconds(240)), 0) << process->output();
  }
  const FindingUserRecord record =
      UserStateStore::openExisting(userState.string())->userRecord(id, std::nullopt, writers * notesEach + 1);
  std::set<std::pair<std::string, std::string>> kept;
  for (const FindingNote& note : record.notes) {
    kept.insert({note.author, note.text});
  }
  EXPECT_EQ(record.notes.size(), static_cast<size_t>(writers * notesEach));
  EXPECT_EQ(kept.size(), static_cast<size_t>(writers * notesEach));
}

TEST_F(ToolProgramTest, QueriesPrintTabSeparatedRowsOrJson) {
  const std::string text = output({"query", "SELECT ts, battery_pct, 'a\tb' AS t, NULL AS n FROM sample "
                                            "ORDER BY ts LIMIT 2"});
  const std::string first = std::to_string(lastReading - 60 * (kMinutes - 1));
  EXPECT_EQ(text.substr(0, text.find('\n')), "ts\tbattery_pct\tt\tn");
  EXPECT_NE(text.find(first + "\t89.5\ta\\tb\tNULL\n"), std::string::npos) << text;

  const Json counted = json({"query", "SELECT count(*) AS n FROM sample", "--json"});
  EXPECT_EQ(counted["columns"], Json::array({"n"}));
  EXPECT_EQ(counted["rows"], Json::array({Json::array({kMinutes})}));
  EXPECT_EQ(counted["truncated"], false);

  // More rows than the tool prints: the first 1000 and a remark.
  const testing_support::ChildProcess::Result many =
      run({"query", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1500) SELECT i FROM n"});
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(std::count(many.output.begin(), many.output.end(), '\n'), 1 + 1000 + 1);
  EXPECT_NE(many.output.find("only the first 1000 rows are shown"), std::string::npos);
}

// Local times in a query are SQLite's, which asks the C library; the line
// that says times are shown in UTC comes exactly where the C library reads
// TZ as UTC too: a copy of a zone file is read as its zone, a file of no
// zone as UTC.
TEST_F(ToolProgramTest, AQuerysLocalTimesAgreeWithTheLineAboutUtc) {
  const fs::path tokyo = dir / "zones/tokyo";
  fs::create_directories(tokyo.parent_path());
  fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", tokyo);
  const fs::path notAZone = dir / "zones/notAZone";
  testing_support::writeFile(notAZone, "no zone\n");
  struct Case {
    std::string tz;
    std::string time;
    bool saysUtc;
  };
  for (const Case& c : {Case{tokyo.string(), "1970-01-01 09:00:00", false},
                        Case{":" + tokyo.string(), "1970-01-01 09:00:00", false},
                        Case{notAZone.string(), "1970-01-01 00:00:00", true}}) {
    SCOPED_TRACE(c.tz);
    const testing_support::ChildProcess::Result result =
        runTool({"query", "SELECT datetime(0, 'unixepoch', 'localtime') AS t", "--db", database.string()},
                toolEnvironment({"TZ=" + c.tz}));
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("t\n" + c.time + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("local times are shown in UTC") != std::string::npos, c.saysUtc) << result.output;
  }
}

// A cell is one field of one line: what would take the terminal off the
// line or reorder it is escaped, in names as in values; other text is kept.
TEST_F(ToolProgramTest, QueryCellsEscapeWhatWouldLeaveTheLine) {
  struct Case {
    std::string sql;
    std::string cell;
  };
  const std::vector<Case> cases{
      {"'a\\b'", "a\\\\b"},
      {"char(9) || char(10) || char(13)", "\\t\\n\\r"},
      {"'x' || char(27) || '[31m' || char(127)", "x\\x1b[31m\\x7f"},
      {"char(133) || char(155) || char(159)", "\\u0085\\u009b\\u009f"},
      {"'a' || char(133) || char(8232) || char(155)", "a\\u0085\\u2028\\u009b"},
      {"char(8232) || char(8233)", "\\u2028\\u2029"},
      {"char(8234) || char(8237) || char(8238) || 'gnp.exe'", "\\u202a\\u202d\\u202egnp.exe"},
      {"char(8294) || char(8295) || char(8296) || char(8297)", "\\u2066\\u2067\\u2068\\u2069"},
      // Invisible format characters, which show as nothing.
      {"char(8203, 8206, 8207, 1564, 65279, 917505) || 'x'", "\\u200b\\u200e\\u200f\\u061c\\ufeff\\U000e0001x"},
      // Letters of any script, joiners and marks stay as they are.
      {"'Café ' || char(1488, 1489) || ' ' || char(128104, 8205, 128105)",
       "Café \u05D0\u05D1 \U0001F468\u200D\U0001F469"},
  };
  std::string sql = "SELECT 1 AS \"name" "\xE2\x80\xAE" "x\"";
  for (const Case& c : cases) {
    sql += ", " + c.sql;
  }
  const std::string text = output({"query", sql});
  const std::string header = text.substr(0, text.find('\n'));
  EXPECT_TRUE(header.starts_with("name\\u202ex\t")) << header;
  const std::string row = text.substr(header.size() + 1);
  std::vector<std::string> cells;
  for (size_t start = 0; start < row.size();) {
    const size_t end = row.find_first_of("\t\n", start);
    cells.push_back(row.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(cells.size(), cases.size() + 1) << row;
  for (size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(cells[index + 1], cases[index].cell) << cases[index].sql;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;

  // As JSON the same scalars are escaped, and the cells parse back to the texts.
  const std::string printed = output({"query", sql, "--json"});
  const std::u32string scalars = DisplayText::scalars(printed);
  EXPECT_EQ(std::count_if(scalars.begin(), scalars.end(),
                          [](char32_t scalar) { return scalar != U'\n' && DisplayText::escapes(scalar); }),
            0)
      << printed;
  const Json rows = Json::parse(printed)["rows"];
  ASSERT_EQ(rows.size(), 1u) << printed;
  EXPECT_EQ(rows[0][cases.size() - 1].get<std::string>(), "\u200b\u200e\u200f\u061c\ufeff\U000e0001x");
}

// The scalars of a text the tool printed that would take a terminal off its
// line or reorder it, line feeds apart, as "U+XXXX" each.
std::string rawControls(const std::string& text) {
  std::string found;
  for (const char32_t scalar : DisplayText::scalars(text)) {
    if (scalar != U'\n' && DisplayText::escapes(scalar)) {
      char code[16];
      std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(scalar));
      found += code;
    }
  }
  return found;
}

// An app whose name holds a line feed, a colour escape, a window title ended
// by BEL, a one-byte CSI and characters that break or reorder lines, recorded
// in a folder whose name holds some too: nothing of them reaches the
// terminal raw, in text or JSON. The finding's evidence queries are one line
// each and select the app's rows when `quillmere query` runs them as printed.
TEST_F(ToolProgramTest, AHostileAppNameAndPathReachTheTerminalEscaped) {
  const std::string name = "Evil\nApp \x1b[31mred\x1b]0;owned\x07 \u202Egnp.exe\u2028x\u0085y\u009b2J";
  const fs::path hostile = dir / "hostile\nfolder\u202E" / "q.sqlite";
  fs::create_directories(hostile.parent_path());
  std::vector<IntervalRecord> records = batteryMinutes(unixNow() / 60 * 60 - 60 * (kMinutes + 5), kMinutes, 22.0, 0.5);
  for (IntervalRecord& record : records) {
    ProcessRecord writer;
    writer.pid = 4242;
    writer.name = "writer";
    writer.group = ProcessGroup(name, std::nullopt, GroupOwner::user, std::nullopt);
    writer.cpuSeconds = 6;
    writer.diskWrittenBytes = 1'000'000'000;
    record.processes = {writer};
  }
  StoreWriter(hostile.string()).append(records);
  const auto runOn = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--db", hostile.string()});
    const testing_support::ChildProcess::Result result = runTool(arguments);
    EXPECT_EQ(result.status, 0) << arguments.front() << "\n" << result.output;
    EXPECT_EQ(rawControls(result.output), "") << arguments.front() << "\n" << result.output;
    return result.output;
  };

  const std::string status = runOn({"status"});
  const std::string folder = DisplayText::escaped(hostile.parent_path().string());
  EXPECT_NE(folder.find("hostile\\nfolder\\u202e"), std::string::npos) << folder;
  EXPECT_NE(status.find("Database: " + folder + "/q.sqlite\n"), std::string::npos) << status;
  EXPECT_NE(status.find("Notes and statuses: " + folder + "/user.sqlite\n"), std::string::npos) << status;
  EXPECT_EQ(Json::parse(runOn({"status", "--json"}))["summary"]["path"], hostile.string());

  const std::string listed = runOn({"findings", "--json"});
  for (const char* escape : {"\\u001b[31m", "\\u0007", "\\u202e", "\\u2028", "\\u0085", "\\u009b"}) {
    EXPECT_NE(listed.find(escape), std::string::npos) << escape;
  }
  const FindingsReport report = Json::parse(listed)["report"].get<FindingsReport>();
  const auto writes = std::find_if(report.findings.begin(), report.findings.end(),
                                   [](const Finding& finding) { return finding.rule == FindingRule::heavyDiskWrites; });
  ASSERT_NE(writes, report.findings.end()) << listed;
  EXPECT_EQ(writes->subject.name, name);
  runOn({"findings"});
  const Finding finding = Json::parse(runOn({"finding", writes->id, "--json"}))["finding"].get<Finding>();
  EXPECT_EQ(finding.subject.name, name);

  // The queries as printed: each on the line below its purpose.
  const std::string text = runOn({"finding", writes->id});
  const std::string heading = "Evidence queries (run them with quillmere query):\n";
  ASSERT_NE(text.find(heading), std::string::npos) << text;
  std::vector<std::string> printed;
  for (size_t start = text.find(heading) + heading.size(); text.compare(start, 2, "  ") == 0;) {
    const size_t end = text.find('\n', start);
    if (text.compare(start, 4, "    ") == 0) {
      printed.push_back(text.substr(start + 4, end - start - 4));
    }
    start = end + 1;
  }
  ASSERT_EQ(printed.size(), finding.queries.size()) << text;
  for (size_t index = 0; index < printed.size(); ++index) {
    EXPECT_EQ(printed[index], finding.queries[index].sql);
    const Json result = Json::parse(runOn({"query", printed[index], "--json"}));
    EXPECT_FALSE(result["rows"].empty()) << printed[index];
  }
  // A query's JSON escapes the name as the findings' does and reads back to it.
  const std::string queried = runOn({"query", "SELECT DISTINCT group_name FROM usage", "--json"});
  EXPECT_NE(queried.find("\\u009b2J"), std::string::npos) << queried;
  EXPECT_EQ(Json::parse(queried)["rows"], Json::array({Json::array({name})}));
}

TEST_F(ToolProgramTest, TheDatabaseComesFromTheOptionElseTheVariableElseTheDefault) {
  // QUILLMERE_DB without --db; --db wins over it; notes follow QUILLMERE_USER_DB.
  const std::filesystem::path other = dir / "other/q.sqlite";
  recordFastDrain(other);
  const auto status = [&](std::vector<std::string> arguments, std::vector<std::string> environment) {
    arguments.insert(arguments.begin(), {"status", "--json"});
    const testing_support::ChildProcess::Result result = runTool(arguments, toolEnvironment(environment));
    EXPECT_EQ(result.status, 0) << result.output;
    return Json::parse(result.output);
  };
  EXPECT_EQ(status({}, {"QUILLMERE_DB=" + other.string()})["summary"]["path"], other.string());
  EXPECT_EQ(status({"--db", database.string()}, {"QUILLMERE_DB=" + other.string()})["summary"]["path"],
            database.string());
  EXPECT_EQ(status({}, {"QUILLMERE_DB=" + other.string(), "QUILLMERE_USER_DB=" + (dir / "u.sqlite").string()})
                ["userStatePath"],
            (dir / "u.sqlite").string());
  // The default is the app's: the help names it.
  const testing_support::ChildProcess::Result help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find(StoreLocation::databasePath({}, platform::homeFolder())), std::string::npos)
      << help.output;
  const testing_support::ChildProcess::Result version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "quillmere " + std::string(QuillmereInfo::version) + "\n");
}

// Every bad input: its status, its message, and no file changed.
TEST_F(ToolProgramTest, BadInputGetsItsStatusAndMessageAndChangesNothing) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  // A user-state file to guard, with one note in it.
  output({"note", id, "kept"});
  const std::filesystem::path notADatabase = dir / "text.sqlite";
  testing_support::writeFile(notADatabase, "just some text, not a database at all, longer than a header........");
  const std::string missing = (dir / "nowhere/q.sqlite").string();
  // A copy of the database at a path longer than SQLite takes.
  std::filesystem::create_directory(dir / "long");
  const std::string tooLong = testing_support::databasePathOfLength(dir / "long", 600).string();
  std::filesystem::copy_file(database, tooLong);
  const std::string tooLongLine = tooLong + ": its full path is 600 bytes long, more than the 504 bytes the database "
                                            "library accepts (File name too long)\n";

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const std::string db = database.string();
  const std::vector<Case> cases{
      {{}, 64, "quillmere: no command given\nrun 'quillmere --help' for usage\n"},
      {{"frobnicate"}, 64, "unknown command 'frobnicate'; the commands are agent-guide, status,"},
      {{"finding", "--db", db}, 64, "finding takes one finding id, not 0 arguments"},
      {{"note", id, "--db", db}, 64, "note takes a finding id and the note's text in quotes, not 1 argument"},
      {{"query", "SELECT 1", "SELECT 2", "--db", db}, 64, "query takes the SQL as one argument in quotes"},
      {{"status", "extra", "--db", db}, 64, "status takes no arguments, not 1 argument"},
      {{"status", "--verbose"}, 64, "unknown option '--verbose'"},
      // The same words whether the path is missing or empty.
      {{"status", "--db"}, 64, "quillmere: --db needs the path of a database\n"},
      {{"status", "--json", "--db"}, 64, "quillmere: --db needs the path of a database\n"},
      {{"status", "--db", ""}, 64, "quillmere: --db needs the path of a database\n"},
      {{"status", "--json", "--db="}, 64, "quillmere: --db needs the path of a database\n"},
      // The option's own error before what the command lacks.
      {{"--db="}, 64, "quillmere: --db needs the path of a database\n"},
      {{"frobnicate", "--db", ""}, 64, "quillmere: --db needs the path of a database\n"},
      {{"finding", "--db="}, 64, "quillmere: --db needs the path of a database\n"},
      {{"findings", "--author", "me", "--db", db}, 64, "--author applies to note and resolve only"},
      {{"agent-guide", "--json"}, 64, "agent-guide prints text only"},
      {{"finding", "f-nosuch", "--db", db}, 65, "no finding f-nosuch among the findings of the last 7 days"},
      // What the user typed is named on the message's own line.
      {{"finding", "f-\x1b]0;x\x07\n2024 forged", "--db", db}, 65,
       "quillmere: no finding f-\\x1b]0;x\\x07\\n2024 forged among"},
      {{"note", "f-nosuch", "a note", "--db", db}, 65, "no finding f-nosuch"},
      {{"resolve", "f-nosuch", "--db", db}, 65, "no finding f-nosuch"},
      {{"note", id, " \n ", "--db", db}, 65, "quillmere: "},
      {{"note", id, "text", "--author", "", "--db", db}, 65, "quillmere: "},
      {{"note", id, "text", "--author", "a\x1b[31mb", "--db", db}, 65, "quillmere: "},
      {{"query", "DELETE FROM sample", "--db", db}, 65, "query rejected: "},
      {{"query", "SELECT 1; DROP TABLE sample", "--db", db}, 65, "query rejected: only one statement is allowed"},
      {{"query", "ATTACH '/tmp/x.sqlite' AS x", "--db", db}, 65, "query rejected: "},
      {{"query", "PRAGMA user_version = 3", "--db", db}, 65, "query rejected: "},
      {{"query", "SELECT * FROM no_such_table", "--db", db}, 65, "no such table: no_such_table"},
      {{"query", "select nosuchcol", "--db", db}, 65, ": no such column: nosuchcol\n"},
      {{"query", "", "--db", db}, 65, "query rejected: no statement"},
      {{"status", "--db", missing}, 74, "no database at " + missing + ": nothing was recorded there"},
      {{"findings", "--db", missing}, 74, "no database at " + missing},
      {{"findings", "--db", missing + "\n\u202e"}, 74, "no database at " + missing + "\\n\\u202e: nothing was"},
      {{"note", id, "text", "--db", missing}, 74, "no database at " + missing},
      {{"status", "--db", tooLong}, 74, "cannot read the database " + tooLong + ": " + tooLongLine},
      {{"query", "SELECT 1", "--db", tooLong}, 74, "cannot read the database " + tooLong + ": " + tooLongLine},
      {{"query", "SELECT 1", "--db", notADatabase.string()}, 65,
       "cannot read the database " + notADatabase.string() + ": " + notADatabase.string() +
           " is not a Quillmere database\n"},
  };
  const std::string databaseBytes = testing_support::readFile(database);
  const std::string userStateBytes = testing_support::readFile(userState);
  ASSERT_FALSE(userStateBytes.empty());
  for (const Case& entry : cases) {
    std::string shown;
    for (const std::string& argument : entry.arguments) {
      shown += " [" + argument + "]";
    }
    const testing_support::ChildProcess::Result result = runTool(entry.arguments);
    EXPECT_EQ(result.status, entry.status) << shown << "\n" << result.output;
    EXPECT_NE(result.output.find(entry.message), std::string::npos) << shown << "\n" << result.output;
    EXPECT_EQ(testing_support::readFile(database), databaseBytes) << shown;
    EXPECT_EQ(testing_support::readFile(userState), userStateBytes) << shown;
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << shown;
  }
  // A user-state file that is not one: the note is refused, the file untouched.
  const testing_support::ChildProcess::Result refused =
      runTool({"note", id, "text", "--db", db}, toolEnvironment({"QUILLMERE_USER_DB=" + notADatabase.string()}));
  EXPECT_EQ(refused.status, 65) << refused.output;
  EXPECT_NE(refused.output.find("cannot use the notes and statuses at " + notADatabase.string()), std::string::npos)
      << refused.output;
  EXPECT_EQ(testing_support::readFile(notADatabase),
            "just some text, not a database at all, longer than a header........");
  EXPECT_EQ(UserStateStore::openExisting(userState.string())->userRecord(id, std::nullopt, 50).notes.size(), 1u);
}

// Under `ulimit -n 6` (the terminal's three and as many free) the tool says
// that file descriptors ran out before it opens anything, and changes nothing.
TEST_F(ToolProgramTest, TooFewFileDescriptorsAreNamed) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const std::vector<std::vector<std::string>> commands{{"status"}, {"findings"}, {"note", id, "a note"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> shell{"sh", "-c", "ulimit -n 6 && exec \"$0\" \"$@\"", toolPath};
    shell.insert(shell.end(), command.begin(), command.end());
    shell.insert(shell.end(), {"--db", database.string()});
    const testing_support::ChildProcess::Result result =
        testing_support::ChildProcess::run({shell, toolEnvironment(), {}}, std::chrono::seconds(120));
    EXPECT_EQ(result.status, 74) << result.output;
    EXPECT_EQ(result.output,
              "quillmere: fewer than 6 file descriptors are free: this process ran out of file descriptors (its "
              "limit of open files is 6; ulimit -n)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(userState));
}

// At the user's limit of processes no thread can be started (a limit of 1
// on processes, which binds only someone who is not root): the findings are
// read on the tool's own thread and come out as they do otherwise.
TEST_F(ToolProgramTest, AtTheLimitOfProcessesTheFindingsAreStillRead) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const FindingsReport expected = json({"findings", "--json"})["report"].get<FindingsReport>();
  const std::string program = testing_support::reachableCopy(toolPath).string();
  // The unprivileged user owns the recording, as a person owns theirs.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path data = database.parent_path();
  std::vector<fs::path> owned{data};
  for (const fs::path& file : fs::directory_iterator(data)) {
    owned.push_back(file);
  }
  for (const fs::path& path : owned) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
    }
  }
  const fs::path out = data / "output";
  // LeakSanitizer's check at the end takes a thread of its own.
  const std::vector<std::string> environment = toolEnvironment({"ASAN_OPTIONS=detect_leaks=0"});
  // The tool replaces the unprivileged child once the limit is set there.
  const auto runLimited = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--json", "--db", database.string()});
    const int status = testing_support::runUnprivileged([&] {
      const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const rlimit one{1, 1};
      if (output < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 || ::setrlimit(RLIMIT_NPROC, &one) != 0) {
        return 122;
      }
      std::vector<char*> argv;
      for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
      }
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      return 121;
    });
    return testing_support::ChildProcess::Result{status, testing_support::readFile(out)};
  };

  const testing_support::ChildProcess::Result listed = runLimited({"findings"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  const FindingsReport report = Json::parse(listed.output)["report"].get<FindingsReport>();
  EXPECT_EQ(report.sampleCount, expected.sampleCount);
  ASSERT_EQ(report.findings.size(), expected.findings.size());
  for (size_t index = 0; index < report.findings.size(); ++index) {
    EXPECT_EQ(report.findings[index].id, expected.findings[index].id);
  }
  const testing_support::ChildProcess::Result shown = runLimited({"finding", id});
  ASSERT_EQ(shown.status, 0) << shown.output;
  EXPECT_EQ(Json::parse(shown.output)["finding"]["id"], id) << shown.output;
}

// A note on a full disk says that the disk is full. The notes file lies on a
// small file system of its own (a tmpfs mounted in a mount namespace of the
// run, which takes root), holding a note from before the disk filled up.
TEST_F(ToolProgramTest, ANoteOnAFullDiskSaysTheDiskIsFull) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a file system takes root";
  }
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const std::filesystem::path small = dir / "small";
  std::filesystem::create_directory(small);
  const std::string script =
      "mount -t tmpfs -o size=256k quillmere-test \"$1\" || exit 99\n"
      "\"$2\" note \"$3\" 'before the disk filled up' --db \"$4\" >/dev/null || exit 98\n"
      "cat /dev/zero >\"$1/filler\" 2>/dev/null\n"
      "exec \"$2\" note \"$3\" 'on a full disk' --db \"$4\"\n";
  const testing_support::ChildProcess::Result result = testing_support::ChildProcess::run(
      {{"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", small.string(), toolPath, id,
        database.string()},
       toolEnvironment({"QUILLMERE_USER_DB=" + (small / "user.sqlite").string()}),
       {}},
      std::chrono::seconds(120));
  if (result.status == 99) {
    GTEST_SKIP() << "no file system can be mounted here: " << result.output;
  }
  EXPECT_EQ(result.status, 74) << result.output;
  const std::string notes = (small / "user.sqlite").string();
  EXPECT_NE(result.output.find("cannot use the notes and statuses at " + notes + ": " + notes +
                               ": the disk is full (No space left on device)\n"),
            std::string::npos)
      << result.output;
}

// A notes file with damaged pages or header, or with a link or a named pipe
// as its journal, is never written: note and resolve stop with 74 and leave
// it byte for byte as it was, nothing made beside it; findings and finding
// still show the findings and say why their notes and statuses are missing,
// and make nothing beside it either.
TEST_F(ToolProgramTest, ADamagedNotesFileIsNeverWrittenAndTheFindingsStillShow) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  output({"resolve", id});
  for (int k = 0; k < 3; ++k) {
    output({"note", id, "note " + std::to_string(k) + ": " + std::string(1500, 'x')});
  }
  ASSERT_FALSE(fs::exists(userState.string() + "-wal"));
  ASSERT_GT(fs::file_size(userState), 4u * 4096);
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string why;
  };
  const std::string before = testing_support::readFile(userState);
  const std::string journal = userState.string() + "-journal";
  const std::string malformed = "SQLite error 11: database disk image is malformed";
  const Case cases[] = {
      {"two pages overwritten", [&] { damagePages(userState, 2, 3); }, malformed},
      {"header damaged",
       [&] {
         std::fstream file(userState, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(16);
         file.write("\x03\x00", 2);
       },
       malformed + ": the header is damaged"},
      {"cut short", [&] { fs::resize_file(userState, fs::file_size(userState) - 1000); },
       malformed + ": the file ends inside a page"},
      {"named pipe at -journal", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); },
       journal + ": is not a regular file (a named pipe)"},
      {"linked -journal", [&] { fs::create_symlink(dir / "elsewhere", journal); }, journal + ": is a symbolic link"},
      {"another user's -journal", [&] { giveAway(journal); }, journal + ": belongs to another user (uid 65534)"},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.name).starts_with("another user's") && ::geteuid() != 0) {
      continue;
    }
    SCOPED_TRACE(c.name);
    testing_support::writeFile(userState, before);
    c.damage();
    const std::string damaged = testing_support::readFile(userState);
    for (const std::vector<std::string>& write :
         {std::vector<std::string>{"note", id, "one more"}, std::vector<std::string>{"resolve", id}}) {
      const testing_support::ChildProcess::Result refused = run(write);
      EXPECT_EQ(refused.status, 74) << write[0] << "\n" << refused.output;
      EXPECT_NE(refused.output.find("quillmere: cannot use the notes and statuses at " + userState.string() +
                                    ": " + c.why),
                std::string::npos)
          << refused.output;
      EXPECT_TRUE(testing_support::readFile(userState) == damaged) << write[0] << " changed the file";
      EXPECT_FALSE(fs::exists(userState.string() + "-wal")) << write[0];
      EXPECT_FALSE(fs::exists(userState.string() + "-shm")) << write[0];
    }
    // The findings are listed all the same, with a remark.
    const testing_support::ChildProcess::Result listed = run({"findings"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find(id + "  "), std::string::npos) << listed.output;
    const testing_support::ChildProcess::Result shown = run({"finding", id});
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("id " + id + " · rule fast-drain"), std::string::npos) << shown.output;
    for (const std::string& text : {listed.output, shown.output}) {
      EXPECT_NE(text.find("quillmere: cannot use the notes and statuses at " + userState.string() +
                          ": " + c.why),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("the findings are shown without their statuses and notes"), std::string::npos) << text;
    }
    EXPECT_TRUE(testing_support::readFile(userState) == damaged) << "reading changed the file";
    EXPECT_FALSE(fs::exists(userState.string() + "-wal"));
    EXPECT_FALSE(fs::exists(userState.string() + "-shm"));
    fs::remove(journal);
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// A collector database or notes file of another program or of a newer
// Quillmere, in write-ahead-log mode, is refused before anything is made
// beside it.
TEST_F(ToolProgramTest, FilesOfOthersAndOfNewerVersionsGetNoCompanions) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const auto walFile = [&](const std::string& name, int64_t applicationID, int64_t version) {
    const fs::path path = dir / name;
    {
      const auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      connection->execute("PRAGMA journal_mode = WAL; CREATE TABLE t (x); PRAGMA application_id = " +
                          std::to_string(applicationID) + "; PRAGMA user_version = " + std::to_string(version));
    }
    return path;
  };
  const fs::path foreign = walFile("foreign.sqlite", 0x12345678, 3);
  const fs::path newerCollector = walFile("newer.sqlite", CollectorSchema::applicationID, 10);
  const fs::path newerNotes = walFile("newer-user.sqlite", UserStateStore::applicationID, 2);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    fs::path guarded;
    std::string message;
    int status;
  };
  const std::string db = database.string();
  const std::vector<Case> cases{
      {{"status", "--db", foreign.string()}, {}, foreign, foreign.string() + " is not a Quillmere database", 65},
      {{"findings", "--db", foreign.string()}, {}, foreign, foreign.string() + " is not a Quillmere database", 65},
      {{"query", "SELECT 1", "--db", newerCollector.string()}, {}, newerCollector,
       "database schema version 10 is newer than the supported version 9", 65},
      {{"note", id, "text", "--db", db}, {"QUILLMERE_USER_DB=" + newerNotes.string()}, newerNotes,
       "database schema version 2 is newer than the supported version 1", 65},
      {{"note", id, "text", "--db", db}, {"QUILLMERE_USER_DB=" + foreign.string()}, foreign,
       "is another SQLite database", 74},
      {{"findings", "--db", db}, {"QUILLMERE_USER_DB=" + newerNotes.string()}, newerNotes,
       "database schema version 2 is newer than the supported version 1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.guarded.filename().string());
    const std::string before = testing_support::readFile(c.guarded);
    const testing_support::ChildProcess::Result result = runTool(c.arguments, toolEnvironment(c.environment));
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_TRUE(testing_support::readFile(c.guarded) == before);
    EXPECT_FALSE(fs::exists(c.guarded.string() + "-wal"));
    EXPECT_FALSE(fs::exists(c.guarded.string() + "-shm"));
  }
}

// A link another user made in place of the notes file, to an empty file of
// the user's that anyone may read, is never followed: a note, which reads
// the notes first, is refused naming the link and its owner, and nothing is
// made beside either.
TEST_F(ToolProgramTest, AnotherUsersLinkAsTheNotesFileIsNotFollowed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a link to another user";
  }
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  const fs::path mine = dir / "mine.sqlite";
  testing_support::writeFile(mine, "");
  ASSERT_EQ(::chmod(mine.c_str(), 0644), 0);
  const fs::path link = dir / "shared.sqlite";
  fs::create_symlink(mine, link);
  ASSERT_EQ(::lchown(link.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  for (const std::vector<std::string>& write :
       {std::vector<std::string>{"note", id, "text", "--db", database.string()},
        std::vector<std::string>{"resolve", id, "--db", database.string()}}) {
    const testing_support::ChildProcess::Result result =
        runTool(write, toolEnvironment({"QUILLMERE_USER_DB=" + link.string()}));
    EXPECT_EQ(result.status, 74) << result.output;
    EXPECT_EQ(result.output, "quillmere: cannot use the notes and statuses at " + link.string() + ": " +
                                 link.string() +
                                 ": is a symbolic link of another user (uid 65534); Quillmere reads statuses and "
                                 "notes only from a file of the user it runs as (Operation not permitted)\n");
  }
  EXPECT_EQ(testing_support::readFile(mine), "");
  for (const fs::path& file : {mine, link}) {
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
  }
}

// A collector database that is damaged or cut short is refused by every
// command with 74 and the cause, and a file that is not a Quillmere database
// (another program's SQLite file, or no SQLite file at all, as /etc/passwd)
// with 65 in the same words, left byte for byte as it was and nothing made
// beside it (but SQLite's empty companions, where the damage lies in a page
// met only as the file is read); one beside which a journal, log or index
// is a link or a named pipe names it, at once (SQLite would wait for ever to
// open the pipe) and leaves it there.
TEST_F(ToolProgramTest, ADamagedOrForeignDatabaseIsRefusedAsItLies) {
  ASSERT_GT(fs::file_size(database), 4u * 4096);
  const std::string healthy = testing_support::readFile(database);
  const auto overwrite = [&](int64_t offset, const std::string& bytes) {
    std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  const fs::path elsewhere = dir / "elsewhere";
  testing_support::writeFile(elsewhere, "");
  const auto linked = [&](const char* suffix) { fs::create_symlink(elsewhere, database.string() + suffix); };
  const auto pipe = [&](const char* suffix) { ASSERT_EQ(::mkfifo((database.string() + suffix).c_str(), 0600), 0); };
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string message;
    // The companion the case puts beside the file, if any.
    std::string companion;
    // 65 for a file that is not a Quillmere database.
    int status = 74;
    // The damage is met only as the file is read, once it is opened as a
    // sound one is: with SQLite's empty "-wal" and "-shm" beside it; `status`
    // meets it before.
    bool metWhileReading = false;
  };
  const std::string malformed = "SQLite error 11: database disk image is malformed: ";
  // Every command reads the readings: SQLite meets the damage as it reads
  // them, and `status` checks the whole file first.
  const std::string damagedPage = "SQLite error 11: database disk image is malformed";
  const std::string link = ": is a symbolic link; SQLite does not follow links";
  const std::string notRegular = ": is not a regular file (a named pipe); SQLite keeps only regular files beside";
  const Case cases[] = {
      {"page size", [&] { overwrite(16, std::string("\x03\x00", 2)); }, malformed + "the header is damaged", ""},
      {"header values", [&] { overwrite(16, std::string(8, '\xA5')); }, malformed + "the header is damaged", ""},
      {"readings' page overwritten", [&] { damageTable(database, "sample"); }, damagedPage, "", 74, true},
      {"cut short", [&] { fs::resize_file(database, fs::file_size(database) - 1000); },
       malformed + "the file ends inside a page", ""},
      {"another program's",
       [&] {
         fs::remove(database);
         Connection::open(database.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
             ->execute("PRAGMA journal_mode = WAL; CREATE TABLE t (x)");
       },
       database.string() + " is not a Quillmere database", "", 65},
      {"text",
       [&] {
         std::string text;
         for (int line = 0; line < 200; ++line) {
           text += "user" + std::to_string(line) + ":x:" + std::to_string(1000 + line) + ":100::/home/u:/bin/sh\n";
         }
         testing_support::writeFile(database, text);
       },
       database.string() + " is not a Quillmere database", "", 65},
      {"a few bytes", [&] { testing_support::writeFile(database, "not a database\n"); },
       database.string() + " is not a Quillmere database", "", 65},
      {"linked -shm", [&] { linked("-shm"); }, database.string() + "-shm" + link, "-shm"},
      {"linked -journal", [&] { linked("-journal"); }, database.string() + "-journal" + link, "-journal"},
      {"named pipe at -journal", [&] { pipe("-journal"); }, database.string() + "-journal" + notRegular, "-journal"},
      {"named pipe at -wal", [&] { pipe("-wal"); }, database.string() + "-wal" + notRegular, "-wal"},
      {"another user's -wal", [&] { giveAway(database.string() + "-wal"); },
       database.string() +
           "-wal: belongs to another user (uid 65534); Quillmere reads the files SQLite keeps beside a database only "
           "where they are the user's own or the database owner's",
       "-wal"},
  };
  const std::vector<std::vector<std::string>> commands{
      {"status"}, {"findings"}, {"query", "SELECT count(*) FROM sample"}, {"note", "f-any", "text"}};
  for (const Case& c : cases) {
    if (std::string_view(c.name).starts_with("another user's") && ::geteuid() != 0) {
      continue;
    }
    SCOPED_TRACE(c.name);
    testing_support::writeFile(database, healthy);
    c.damage();
    const std::string damaged = testing_support::readFile(database);
    for (const std::vector<std::string>& command : commands) {
      const testing_support::ChildProcess::Result result = run(command);
      EXPECT_EQ(result.status, c.status) << command[0] << "\n" << result.output;
      EXPECT_NE(result.output.find("quillmere: cannot read the database " + database.string() + ": " + c.message),
                std::string::npos)
          << command[0] << "\n" << result.output;
      EXPECT_TRUE(testing_support::readFile(database) == damaged) << command[0] << " changed the file";
      // `status` checks the whole file before it opens it as a sound one.
      const bool opened = c.metWhileReading && command[0] != "status";
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const bool made = opened && std::string_view(suffix) != "-journal";
        EXPECT_EQ(fs::exists(fs::symlink_status(database.string() + suffix)), made || c.companion == suffix)
            << command[0] << " " << suffix;
      }
      if (opened) {
        EXPECT_EQ(fs::file_size(database.string() + "-wal"), 0u) << command[0];
      }
      EXPECT_FALSE(fs::exists(userState)) << command[0];
    }
    if (c.metWhileReading) {
      fs::remove(database.string() + "-wal");
      fs::remove(database.string() + "-shm");
    }
    if (!c.companion.empty()) {
      fs::remove(database.string() + c.companion);
    }
  }
  EXPECT_EQ(testing_support::readFile(elsewhere), "");
}

// Beside a log and its index (a collector had the file open), a damaged page
// that the findings read refuses every command that reads findings with
// SQLite's words, and nothing is written.
TEST_F(ToolProgramTest, ADamagedPageBesideTheLogIsRefusedByTheFindingsCommands) {
  const std::string id = drainID();
  ASSERT_TRUE(fs::exists(database.string() + "-wal"));
  ASSERT_TRUE(fs::exists(database.string() + "-shm"));
  damageTable(database, "sample");
  const std::vector<std::vector<std::string>> commands{
      {"findings"}, {"findings", "--json"}, {"finding", id, "--json"}, {"note", id, "text"}, {"resolve", id}};
  for (const std::vector<std::string>& command : commands) {
    const testing_support::ChildProcess::Result result = run(command);
    EXPECT_EQ(result.status, 74) << command[0] << "\n" << result.output;
    EXPECT_EQ(result.output.rfind("quillmere: cannot read the database " + database.string() +
                                      ": SQLite error 11: database disk image is malformed",
                                  0),
              0u)
        << command[0] << "\n" << result.output;
  }
  EXPECT_FALSE(fs::exists(userState));
}

// Only `status` checks the whole file for damage: a damaged page that an
// answer does not read (the hourly roll-ups' here) holds up no other
// command, while `status` refuses the file with the check's verdict, which
// names the page.
TEST_F(ToolProgramTest, OnlyStatusChecksTheWholeFileForDamage) {
  const std::string id = drainID();
  damageTable(database, "sample_hourly");
  const testing_support::ChildProcess::Result status = run({"status"});
  EXPECT_EQ(status.status, 74) << status.output;
  EXPECT_EQ(status.output.rfind("quillmere: cannot read the database " + database.string() +
                                    ": SQLite error 11: database disk image is malformed: Page " +
                                    std::to_string(rootPageOf(database, "sample_hourly")),
                                0),
            0u)
      << status.output;
  EXPECT_NE(output({"findings"}).find("\n" + id + "  "), std::string::npos);
  EXPECT_EQ(json({"finding", id, "--json"})["finding"]["id"], id);
  EXPECT_EQ(json({"query", "SELECT count(*) FROM sample", "--json"})["rows"], Json::array({Json::array({kMinutes})}));
}

// A database of our identity whose schema is not ours (a view in place of a
// table that reads without end, a trigger, a view of its own, ...) is refused
// by every command as not a Quillmere database, in one line, before a row of
// it is read; nothing is written or made beside it.
TEST_F(ToolProgramTest, ACraftedSchemaIsRefusedAsNotAQuillmereDatabase) {
  const std::vector<std::vector<std::string>> commands{
      {"status"}, {"findings"}, {"query", "SELECT count(*) FROM sample"}, {"note", "f-any", "text"}};
  int index = 0;
  for (const testing_support::CraftedSchema& crafted : testing_support::craftedCollectorSchemas()) {
    SCOPED_TRACE(crafted.name);
    const fs::path path = dir / ("crafted-" + std::to_string(index++)) / "q.sqlite";
    fs::create_directories(path.parent_path());
    testing_support::writeCraftedCollectorDatabase(path.string(), crafted.sql);
    const std::string before = testing_support::readFile(path);
    for (std::vector<std::string> command : commands) {
      command.insert(command.end(), {"--db", path.string()});
      const testing_support::ChildProcess::Result result = runTool(command);
      EXPECT_EQ(result.status, 65) << command[0] << "\n" << result.output;
      EXPECT_EQ(result.output, "quillmere: cannot read the database " + path.string() + ": " + path.string() +
                                   " is not a Quillmere database\n")
          << command[0];
      EXPECT_TRUE(testing_support::readFile(path) == before) << command[0];
      EXPECT_FALSE(fs::exists(path.string() + "-wal")) << command[0];
      EXPECT_FALSE(fs::exists(path.parent_path() / "user.sqlite")) << command[0];
    }
  }
}

// Readers take part in the collector's write-ahead logging: what a live
// writer has not yet written into the file itself is read all the same.
TEST_F(ToolProgramTest, ALiveWritersLogIsRead) {
  StoreWriter writer(database.string());
  writer.append(batteryMinutes(lastReading + 60, 3, 22.0, 0.5));
  ASSERT_GT(fs::file_size(database.string() + "-wal"), 32u);
  EXPECT_EQ(json({"status", "--json"})["summary"]["sampleCount"], kMinutes + 3);
  EXPECT_EQ(json({"query", "SELECT count(*) FROM sample", "--json"})["rows"], Json::array({Json::array({kMinutes + 3})}));
}

// The notes are read only from the user's own file, or, for root reading
// another user's database, from that user's: another user's notes beside
// the database are named on stderr and the findings listed as open.
TEST_F(ToolProgramTest, AnotherUsersNotesAreNotRead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving files to another user takes root";
  }
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  output({"note", id, "Looked at it."});
  output({"resolve", id});
  const uid_t other = testing_support::unprivilegedUserID;
  struct Case {
    const char* name;
    uid_t notesOwner;
    uid_t databaseOwner;
    bool read;
  };
  const Case cases[] = {
      {"root's own notes", 0, 0, true},
      {"another user's notes beside root's database", other, 0, false},
      {"another user's database with that user's notes", other, other, true},
  };
  const std::string refusal = "quillmere: cannot use the notes and statuses at " + userState.string() + ": " +
                              userState.string() +
                              ": belongs to another user (uid 65534); Quillmere reads statuses and notes only from a "
                              "file of the user it runs as (Operation not permitted); the findings are shown without their statuses "
                              "and notes\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chown(userState.c_str(), c.notesOwner, c.notesOwner), 0);
    ASSERT_EQ(::chown(database.c_str(), c.databaseOwner, c.databaseOwner), 0);
    const testing_support::ChildProcess::Result shown = run({"finding", id});
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_EQ(shown.output.find("resolved by ") != std::string::npos, c.read) << shown.output;
    EXPECT_NE(shown.output.find(c.read ? "1 note" : "0 notes"), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find(refusal) != std::string::npos, !c.read) << shown.output;

    const testing_support::ChildProcess::Result listed = run({"findings", "--json"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::string json = listed.output;
    const size_t line = json.find(refusal);
    EXPECT_EQ(line != std::string::npos, !c.read) << listed.output;
    if (line != std::string::npos) {
      json.erase(line, refusal.size());
    }
    EXPECT_EQ(Json::parse(json)["states"][id]["status"], c.read ? "resolved" : "open") << listed.output;
  }
}

// Only the user's own pause marker pauses; status says which is there. Root
// reading another user's database judges the marker as that user's
// collector does, and says whose marker counts.
TEST_F(ToolProgramTest, StatusSaysWhetherThePauseMarkerPauses) {
  const std::string marker = CollectorPause::markerPath(database.string());
  const uid_t other = testing_support::unprivilegedUserID;
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string line;
    bool paused;
    std::optional<uid_t> ignoredOwner;
    uid_t databaseOwner = 0;
  };
  const std::vector<Case> cases{
      {"no marker", [] {}, "", false, std::nullopt},
      {"the user's own marker", [&] { testing_support::writeFile(marker, ""); },
       "Paused: by " + marker + "; no collector records to this database while it is there (delete it to record again)\n",
       true, std::nullopt},
      {"another user's marker", [&] { giveAway(marker); },
       "Not paused: " + marker +
           ": belongs to another user (uid 65534); only the user's own pause marker pauses recording, so it is "
           "ignored\n",
       false, other},
      {"the database owner's marker, read by root", [&] { giveAway(marker); },
       "Paused: by " + marker +
           ", the database owner's (uid 65534); no collector records to this database while it is there (delete it "
           "to record again)\n",
       true, std::nullopt, other},
      {"root's marker beside another user's database", [&] { testing_support::writeFile(marker, ""); },
       "Not paused: " + marker +
           ": belongs to uid 0, not to the database's owner (uid 65534); only the owner's own pause marker pauses "
           "the collector that records to it, so it is ignored\n",
       false, uid_t{0}, other},
  };
  for (const Case& c : cases) {
    if ((c.ignoredOwner || c.databaseOwner != 0) && ::geteuid() != 0) {
      continue;
    }
    SCOPED_TRACE(c.name);
    fs::remove(marker);
    c.make();
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(database.c_str(), c.databaseOwner, c.databaseOwner), 0);
    }
    const std::string text = output({"status"});
    if (c.line.empty()) {
      EXPECT_EQ(text.find("aused: "), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    const Json status = json({"status", "--json"});
    EXPECT_EQ(status["paused"], c.paused);
    EXPECT_EQ(status.contains("ignoredPauseMarker"), c.ignoredOwner.has_value()) << status;
    if (c.ignoredOwner) {
      EXPECT_EQ(status["ignoredPauseMarker"], Json({{"path", marker}, {"owner", *c.ignoredOwner}}));
    }
  }
}

// Another user's database: where no one else could have put it (root
// reading it in a folder of root's own), status names its owner on the
// Database line; in a folder open to all, or in the user's own folder whose
// ACL lets another user add names there, every command that reads it stops
// with 74 in one line naming it, its owner and the folder, and reads none
// of it.
TEST_F(ToolProgramTest, AnotherUsersDatabaseIsNamedAsTheirsOrRefusedWhereOthersMayPutFiles) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root may give files to another user";
  }
  ASSERT_EQ(::chown(database.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  EXPECT_NE(output({"status"}).find("Database: " + database.string() +
                                    ", which belongs to another user (uid 65534)\n"),
            std::string::npos);
  const fs::path folder = database.parent_path();
  const std::function<bool()> places[] = {
      [&folder] {
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        return true;
      },
      [&folder] {
        fs::permissions(folder, fs::perms::owner_all);
        return testing_support::setAccessAcl(folder,
                                             testing_support::aclBytes("u::rwx u:65533:rwx g::--- m::rwx o::---"));
      },
  };
  for (const auto& open : places) {
    if (!open()) {
      GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs";
    }
    const std::string refusal = "quillmere: cannot read the database " + database.string() + ": " +
                                database.string() +
                                ": belongs to another user (uid 65534), and others may put files in " +
                                folder.string() +
                                "; Quillmere reads a database from such a place only when it is the user's own "
                                "(Operation not permitted)\n";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"status"}, std::vector<std::string>{"findings"},
          std::vector<std::string>{"query", "SELECT count(*) FROM process_name"}}) {
      SCOPED_TRACE(command.front());
      const testing_support::ChildProcess::Result result = run(command);
      EXPECT_EQ(result.status, 74);
      EXPECT_EQ(result.output, refusal);
    }
  }
}

// Run as a user who may not write the notes file, their own (tests run as
// root, for whom permission bits mean nothing): the findings come with their statuses,
// a note is refused naming the file and the cause, and a database behind a
// closed folder or unreadable says which and why.
TEST_F(ToolProgramTest, FilesThatCannotBeWrittenOrReadSayWhichAndWhy) {
  const std::string id = drainID();
  ASSERT_FALSE(id.empty());
  output({"resolve", id});
  const std::string program = testing_support::reachableCopy(toolPath).string();
  // Everyone may enter and read, no one but root may write.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path data = database.parent_path();
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  for (const fs::path& file : fs::directory_iterator(data)) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  }
  // The notes are that user's own (another user's are not read), read-only.
  ASSERT_EQ(::chown(userState.c_str(), testing_support::unprivilegedUserID, testing_support::unprivilegedUserID), 0);
  fs::permissions(userState, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const fs::path outputFolder = dir / "out";
  fs::create_directory(outputFolder);
  fs::permissions(outputFolder, fs::perms::all);
  const fs::path closed = dir / "closed";
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms::owner_all);
  fs::copy_file(database, closed / "q.sqlite");
  const fs::path unreadable = dir / "unreadable.sqlite";
  fs::copy_file(database, unreadable);
  fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);

  const auto runAsOther = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path out = outputFolder / "output";
    const int status = testing_support::runUnprivileged([&] {
      const testing_support::ChildProcess::Result result =
          testing_support::ChildProcess::run({command, toolEnvironment(), {}}, std::chrono::seconds(120));
      std::ofstream(out) << result.output;
      return result.status < 0 ? 120 : result.status;
    });
    return testing_support::ChildProcess::Result{status, testing_support::readFile(out)};
  };
  const std::string before = testing_support::readFile(userState);
  const std::string db = database.string();

  const testing_support::ChildProcess::Result listed = runAsOther({"findings", "--json", "--db", db});
  ASSERT_EQ(listed.status, 0) << listed.output;
  EXPECT_EQ(Json::parse(listed.output)["states"][id]["status"], "resolved") << listed.output;
  const testing_support::ChildProcess::Result shown = runAsOther({"finding", id, "--db", db});
  EXPECT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("resolved by "), std::string::npos) << shown.output;

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"note", id, "text", "--db", db},
       "quillmere: cannot use the notes and statuses at " + userState.string() + ": " + userState.string() +
           ": cannot be written: Permission denied\n"},
      {{"resolve", id, "--db", db}, userState.string() + ": cannot be written: Permission denied\n"},
      {{"status", "--db", (closed / "q.sqlite").string()},
       "quillmere: cannot read the database " + (closed / "q.sqlite").string() + ": " +
           (closed / "q.sqlite").string() + ": cannot be reached: Permission denied on the folder " +
           closed.string() + "\n"},
      {{"findings", "--db", unreadable.string()},
       "quillmere: cannot read the database " + unreadable.string() + ": " + unreadable.string() +
           ": cannot be read: Permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const testing_support::ChildProcess::Result result = runAsOther(c.arguments);
    EXPECT_EQ(result.status, 74) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("unable to open database file"), std::string::npos) << result.output;
  }
  EXPECT_TRUE(testing_support::readFile(userState) == before);
  EXPECT_FALSE(fs::exists(userState.string() + "-wal"));
}

}  // namespace tool_program_test
