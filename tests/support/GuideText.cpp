/*
 * Splits guide text into lines and picks out the example queries by their indentation. It also
 * holds the plain view-based form of each example, so tests can compare the two forms' answers.
 * guideExamples works on the output of lines. The plain queries are a static list built on the
 * first call.
 */
#include "tests/support/GuideText.h"

#include <sstream>

namespace testing_support {

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::istringstream stream{std::string(text)};
  // getline drops each "\n". A last line without a break is still kept, and a trailing break adds
  // no empty line.
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

std::vector<std::string> guideExamples(std::string_view guide) {
  const std::string exampleIndent(9, ' ');
  std::vector<std::string> examples;
  bool inExample = false;
  for (const std::string& line : lines(guide)) {
    // An example opens with exactly nine spaces followed by a non-space. A line of only nine
    // spaces has size 9 and does not count.
    const bool exampleLine = line.rfind(exampleIndent, 0) == 0 && line.size() > 9 && line[9] != ' ';
    // A continuation needs ten or more leading spaces and a preceding example line. For example, "
    // SELECT a" opens a query, "           FROM t" continues it, and a blank line ends the run.
    const bool continuation = inExample && line.rfind(exampleIndent + " ", 0) == 0;
    if (exampleLine || continuation) {
      // A new entry starts only when the previous line was outside an example, so adjacent example
      // lines join into one query.
      if (!inExample) {
        examples.emplace_back();
      }
      examples.back() += line + "\n";
      inExample = true;
    } else {
      inExample = false;
    }
  }
  return examples;
}

const std::vector<std::string>& plainGuideExamples() {
  static const std::vector<std::string> queries{
      "SELECT date(period_start, 'unixepoch', 'localtime') AS day, group_name,\n"
      "       round(sum(energy_j) / 3600.0, 2) AS wh\n"
      "FROM app_history\n"
      "WHERE period_end > unixepoch() - 60 * 86400\n"
      "GROUP BY day, group_name, group_bundle_id, group_owner\n"
      "ORDER BY day, wh DESC;",
      "SELECT group_name, kind, round(sum(held_s) / 60.0) AS minutes\n"
      "FROM sleep_blocker_history\n"
      "WHERE period_end > unixepoch() - 86400\n"
      "GROUP BY group_name, group_bundle_id, group_owner, kind\n"
      "ORDER BY minutes DESC;",
      "SELECT name, kind, coalition, sum(reports) AS reports,\n"
      "       datetime(max(last_report_at), 'unixepoch', 'localtime') AS last\n"
      "FROM diagnostic_report_history\n"
      "WHERE kind IN ('crash', 'jetsam') AND origin = 'mac'\n"
      "  AND period_end > unixepoch() - 7 * 86400\n"
      "GROUP BY name, kind, coalition ORDER BY reports DESC;",
      "SELECT group_name, round(sum(energy_j) / 3600.0, 2) AS wh, round(sum(cpu_s)) AS cpu_s\n"
      "FROM app_history\n"
      "WHERE period_end > unixepoch() - 86400\n"
      "GROUP BY group_name, group_bundle_id, group_owner\n"
      "ORDER BY wh DESC LIMIT 10;"};
  return queries;
}

}  // namespace testing_support
