/*
 * Tests the schema text a StoreReader gives and the fixed database guide. The schema tests open
 * version 9 and version 5 fixtures and check that the DDL comes from the file's own sqlite_schema
 * while the guide stays the same text, and that a closed reader throws. The guide tests check
 * three things: that it names every table, view and column of a version 9 database, that it keeps
 * its ASCII column layout, and that each of its example queries runs through the reader's query
 * guard. containsWord gives the whole-word search the column check needs.
 */
#include "core/reader/StoreSchema.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/reader/DatabaseGuide.h"
#include "core/reader/StoreReader.h"
#include "core/storage/Statement.h"
#include "tests/core/reader/ReaderFixtures.h"
#include "tests/support/GuideText.h"
#include "tests/support/TempDir.h"

namespace store_schema_test {

using testing_support::lines;
using testing_support::TempDir;

// True if word occurs with no letter, digit or underscore right before or after it; for word "at"
// in "start_at", the only match is at index 6, preceded by '_', so the result is false.
bool containsWord(const std::string& text, const std::string& word) {
  // Casting to unsigned char keeps isalnum defined for bytes above 0x7F.
  auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  // Restarting the search at at + 1, not at end, also finds matches that overlap a rejected one.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !isNamePart(text[at - 1])) && (end == text.size() || !isNamePart(text[end]))) {
      return true;
    }
  }
  return false;
}

TEST(StoreSchemaTest, CurrentDatabaseGivesItsDdlAndTheGuide) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  auto writer = reader_fixtures::createDatabase(path, 9);
  StoreReader reader(path.string());
  const StoreSchema schema = reader.schema();
  EXPECT_EQ(schema.version, 9);
  EXPECT_EQ(schema.guide, DatabaseGuide::text());
  // text() joins the DDL and the guide with one blank line between them.
  EXPECT_EQ(schema.text(), schema.ddl + "\n\n" + schema.guide);

  // One entry per stored definition, in rowid order, each with ";", one blank
  // line between two; automatic indexes have no definition.
  std::string expected;
  // Rebuilt from the writer's own connection, so the expected text is exactly what the file
  // stores, in rowid order.
  Statement definitions = writer->prepare("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid");
  while (definitions.step()) {
    expected += (expected.empty() ? "" : "\n\n") + definitions.text(0) + ";";
  }
  EXPECT_EQ(schema.ddl, expected);
  EXPECT_EQ(schema.ddl.find("sqlite_autoindex"), std::string::npos);
  EXPECT_NE(schema.ddl.find("CREATE VIEW app_history"), std::string::npos);
  // The last definition ends with ";", not with a newline.
  EXPECT_NE(schema.ddl.back(), '\n');

  // Converting through the JSON form; comparing dump() text checks the key order (version, ddl,
  // guide) as well as the values.
  const JsonForm::Json json = schema;
  EXPECT_EQ(json.begin().key(), "version");
  EXPECT_EQ(json.dump(), JsonForm::Json({{"version", 9}, {"ddl", schema.ddl}, {"guide", schema.guide}}).dump());
}

TEST(StoreSchemaTest, OlderDatabaseGivesItsOwnDdlWithTheSameGuide) {
  TempDir folder;
  const auto path = folder / "quillmere.sqlite";
  reader_fixtures::createDatabase(path, 5);
  StoreReader reader(path.string());
  const StoreSchema schema = reader.schema();
  EXPECT_EQ(schema.version, 5);
  EXPECT_EQ(schema.guide, DatabaseGuide::text());
  // The version 5 DDL lacks sample_hourly but has its own view, so the DDL is the file's and not
  // the current schema's.
  EXPECT_EQ(schema.ddl.find("sample_hourly"), std::string::npos);
  EXPECT_NE(schema.ddl.find("CREATE VIEW diagnostic_report_usage"), std::string::npos);
}

TEST(StoreSchemaTest, ClosedReaderFails) {
  TempDir folder;
  reader_fixtures::createDatabase(folder / "q.sqlite", 9);
  StoreReader reader((folder / "q.sqlite").string());
  reader.close();
  EXPECT_THROW(reader.schema(), StoreError);
}

// The guide describes every table, view and column of a real database.
TEST(DatabaseGuideTest, NamesEveryTableViewAndColumnOfTheCurrentSchema) {
  TempDir folder;
  auto connection = reader_fixtures::createDatabase(folder / "q.sqlite", 9);
  const std::string guide(DatabaseGuide::text());
  const std::vector<std::string> guideLines = lines(guide);
  // The sqlite_% filter leaves out SQLite's internal tables.
  Statement objects = connection->prepare(
      "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'");
  int objectCount = 0;
  while (objects.step()) {
    ++objectCount;
    const std::string name = objects.text(0);
    SCOPED_TRACE(name);
    // A section head begins with the name (a tier pair shares one), an entry
    // of a view carries "(view)".
    const std::regex head(objects.text(1) == "view" ? "^  " + name + " \\(view\\)  "
                                                    : "^(\\S+ / )?" + name + "( / \\S+)?: ");
    EXPECT_TRUE(std::any_of(guideLines.begin(), guideLines.end(),
                            [&](const std::string& line) { return std::regex_search(line, head); }));
    Statement columns = connection->prepare("SELECT name FROM pragma_table_info(?1)");
    columns.bindText(name, 1);
    while (columns.step()) {
      EXPECT_TRUE(containsWord(guide, columns.text(0))) << columns.text(0);
    }
  }
  // 19 tables and 9 views.
  EXPECT_EQ(objectCount, 28);
}

TEST(DatabaseGuideTest, IsAsciiInTheGuideLayout) {
  const std::string_view guide = DatabaseGuide::text();
  EXPECT_TRUE(std::all_of(guide.begin(), guide.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_NE(guide.back(), '\n');
  const std::vector<std::string> guideLines = lines(guide);
  ASSERT_GT(guideLines.size(), 300u);
  EXPECT_EQ(guideLines[0], "Quillmere database guide (schema version 9)");
  EXPECT_EQ(guideLines[1], "");
  for (const std::string& line : guideLines) {
    SCOPED_TRACE(line);
    // An entry starts with exactly two spaces and then a name.
    if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
      // An entry: the name, then the description from column 25, or after
      // two spaces when the name is too long for the field.
      const size_t nameEnd = line.find(' ', 2);
      const size_t description = line.find_first_not_of(' ', nameEnd);
      // View entries are followed by " (view) ", and their description column is not checked.
      const bool parenthesised = line.compare(nameEnd, 8, " (view) ") == 0;
      if (!parenthesised) {
        // Column 25 is index 24; a name of up to 20 characters ends by index 22 and must be padded
        // to 24, while a 30-character name ends at index 32 and its description must start at 34.
        EXPECT_TRUE(description == 24 || (nameEnd > 22 && description == nameEnd + 2));
      }
    } else if (!line.empty() && line[0] == ' ') {
      // Any other indented line is a continuation, indented by 24 or by 9 spaces.
      EXPECT_TRUE(line.rfind(std::string(24, ' '), 0) == 0 || line.rfind(std::string(9, ' '), 0) == 0);
    }
    EXPECT_EQ(line.find('\t'), std::string::npos);
  }
}

// Each example query of the guide runs under the query guard on a current database.
TEST(DatabaseGuideTest, ExampleQueriesRunUnderTheGuard) {
  TempDir folder;
  reader_fixtures::createDatabase(folder / "q.sqlite", 9);
  StoreReader reader((folder / "q.sqlite").string());
  const std::vector<std::string> examples = testing_support::guideExamples(DatabaseGuide::text());
  // The guide holds exactly four examples, so a lost or extra example is caught.
  ASSERT_EQ(examples.size(), 4u);
  for (const std::string& sql : examples) {
    SCOPED_TRACE(sql);
    EXPECT_NO_THROW(reader.query(sql, 10));
  }
}

}  // namespace store_schema_test
