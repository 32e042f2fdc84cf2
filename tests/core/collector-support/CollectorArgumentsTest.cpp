#include "core/collector-support/CollectorArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace collector_arguments_test {

using Args = std::vector<std::string>;

CollectorOptions parsedOptions(const Args& arguments) {
  const CollectorCommand command = CollectorArguments::parse(arguments);
  const auto* run = std::get_if<CollectorCommand::Run>(&command.value);
  EXPECT_NE(run, nullptr);
  return run ? run->options : CollectorOptions{};
}

std::string errorOf(const Args& arguments) {
  try {
    CollectorArguments::parse(arguments);
  } catch (const CollectorUsageError& error) {
    return error.message();
  }
  return "(no error)";
}

std::string joined(const Args& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    text += "[" + argument + "]";
  }
  return text;
}

TEST(CollectorArgumentsTest, EveryMessage) {
  const std::string interval = "--interval must be a whole number from 1 to 3600, got '";
  const std::string flush = "--flush-every must be a whole number from 1 to 60, got '";
  const std::string combined = "--no-reports and --reports-dir cannot be combined";
  Args nine;
  for (int i = 0; i < 9; ++i) {
    nine.push_back("--reports-dir");
    nine.push_back("/r" + std::to_string(i));
  }
  struct Case {
    Args arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--interval=0"}, interval + "0'"},
      {{"--interval", "+5"}, interval + "+5'"},
      {{"--interval", "3601"}, interval + "3601'"},
      {{"--interval", " 5"}, interval + " 5'"},
      {{"--interval", "5.0"}, interval + "5.0'"},
      {{"--interval="}, interval + "'"},
      {{"--interval", "99999999999999999999"}, interval + "99999999999999999999'"},
      {{"--interval", "9223372036854775808"}, interval + "9223372036854775808'"},
      {{"--flush-every", "61"}, flush + "61'"},
      {{"--flush-every", "-1"}, flush + "-1'"},
      {{"--interval", "5", "--interval", "6"}, "--interval given more than once"},
      {{"--db", "/a", "--db=/b"}, "--db given more than once"},
      {{"--log", "/a", "--log", "/b"}, "--log given more than once"},
      {{"--agent", "--agent"}, "--agent given more than once"},
      {{"--wait-for-lock", "--wait-for-lock"}, "--wait-for-lock given more than once"},
      {{"--maintain-once", "--maintain-once"}, "--maintain-once given more than once"},
      {{"--no-reports", "--no-reports"}, "--no-reports given more than once"},
      {{"--db"}, "--db needs the path of a database"},
      {{"--interval"}, "--interval needs a value"},
      {{"--reports-dir"}, "--reports-dir needs a value"},
      {{"--log"}, "--log needs a value"},
      {{"--db="}, "--db needs the path of a database"},
      {{"--db", ""}, "--db needs the path of a database"},
      {{"--agent=1"}, "--agent takes no value"},
      {{"--agent="}, "--agent takes no value"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--version="}, "--version takes no value"},
      {{"--no-reports=1"}, "--no-reports takes no value"},
      {{"-h=1"}, "unknown argument: -h=1"},
      {{"--"}, "unknown argument: --"},
      {{"record"}, "unknown argument: record"},
      {{"-v"}, "unknown argument: -v"},
      {{"--bogus=1"}, "unknown argument: --bogus=1"},
      {{"--help", "--bogus"}, "unknown argument: --bogus"},
      {{"--reports-dir", "/r", "--no-reports"}, combined},
      {{"--no-reports", "--reports-dir", "/r"}, combined},
      {{"--reports-dir", "relative"}, "--reports-dir needs an absolute path"},
      {{"--reports-dir="}, "--reports-dir needs an absolute path"},
      {nine, "--reports-dir given more than 8 times"},
      {{"--log", "relative/log"}, "--log needs an absolute path or one starting with ~/"},
      {{"--log", "~"}, "--log needs an absolute path or one starting with ~/"},
      {{"--log", "~/"}, "--log needs an absolute path or one starting with ~/"},
      {{"--log", "~user/log"}, "--log needs an absolute path or one starting with ~/"},
      {{"--maintain-once", "--interval", "5"}, "--maintain-once does not record, so --interval does not apply"},
      {{"--maintain-once", "--no-reports", "--flush-every", "2"},
       "--maintain-once does not record, so --flush-every does not apply"},
      {{"--reports-dir", "/r", "--maintain-once"}, "--maintain-once does not record, so --reports-dir does not apply"},
      {{"--no-reports", "--maintain-once"}, "--maintain-once does not record, so --no-reports does not apply"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(c.arguments), c.message) << joined(c.arguments);
  }
  EXPECT_EQ(CollectorUsageError("a"), CollectorUsageError("a"));
  EXPECT_STREQ(CollectorUsageError("--db needs a value").what(), "--db needs a value");
}

TEST(CollectorArgumentsTest, AcceptedCommandLines) {
  EXPECT_EQ(parsedOptions({}), CollectorOptions{});

  CollectorOptions all;
  all.databasePath = "/tmp/q.sqlite";
  all.intervalSeconds = 7;
  all.flushEvery = 60;
  all.waitForLock = true;
  all.reportDirectories = std::vector<std::string>{"/b", "/a"};
  all.logPath = "~/Library/Logs/quillmered.log";
  all.agent = true;
  EXPECT_EQ(parsedOptions({"--db=/tmp/q.sqlite", "--interval", "007", "--flush-every=60", "--wait-for-lock",
                           "--reports-dir", "/b", "--reports-dir=/a", "--log", "~/Library/Logs/quillmered.log",
                           "--agent"}),
            all);

  // A value is the next argument whatever it is.
  CollectorOptions agentAsPath;
  agentAsPath.databasePath = "--agent";
  EXPECT_EQ(parsedOptions({"--db", "--agent"}), agentAsPath);

  CollectorOptions noReports;
  noReports.reportDirectories = std::vector<std::string>{};
  EXPECT_EQ(parsedOptions({"--no-reports"}), noReports);

  Args eight;
  std::vector<std::string> folders;
  for (int i = 0; i < 8; ++i) {
    eight.push_back("--reports-dir=/r" + std::to_string(i));
    folders.push_back("/r" + std::to_string(i));
  }
  EXPECT_EQ(parsedOptions(eight).reportDirectories, folders);

  CollectorOptions maintain;
  maintain.maintainOnce = true;
  maintain.databasePath = "/d";
  maintain.waitForLock = true;
  maintain.logPath = "/l";
  maintain.agent = true;
  EXPECT_EQ(parsedOptions({"--maintain-once", "--db", "/d", "--wait-for-lock", "--log", "/l", "--agent"}), maintain);

  // "--log /" keeps the log on stderr, as without --log; given once all the same.
  EXPECT_EQ(parsedOptions({"--log", "/"}), CollectorOptions{});
  EXPECT_EQ(parsedOptions({"--log=/"}), CollectorOptions{});
  EXPECT_EQ(errorOf({"--log", "/", "--log", "/l"}), "--log given more than once");

  CollectorOptions bounds;
  bounds.intervalSeconds = 3600;
  bounds.flushEvery = 1;
  EXPECT_EQ(parsedOptions({"--interval=3600", "--flush-every", "1"}), bounds);
}

TEST(CollectorArgumentsTest, HelpWinsOverVersionAndVersionOverRunning) {
  const CollectorCommand help{CollectorCommand::Help{}};
  const CollectorCommand version{CollectorCommand::Version{}};
  EXPECT_EQ(CollectorArguments::parse({"--help"}), help);
  EXPECT_EQ(CollectorArguments::parse({"-h"}), help);
  EXPECT_EQ(CollectorArguments::parse({"--version", "--help"}), help);
  EXPECT_EQ(CollectorArguments::parse({"--help", "--help"}), help);
  EXPECT_EQ(CollectorArguments::parse({"--version", "--interval", "5"}), version);
  EXPECT_EQ(CollectorArguments::parse({"--maintain-once", "--interval", "5", "--version"}), version);
}

TEST(CollectorArgumentsTest, UsageTextMatchesTheFixtureByteForByte) {
  const std::string fixture = testing_support::readFile(testing_support::fixturePath("collector-support/usage.txt"));
  ASSERT_FALSE(fixture.empty());
  EXPECT_EQ(CollectorArguments::usage() + "\n", fixture);
  EXPECT_EQ(&CollectorArguments::usage(), &CollectorArguments::usage());
}

}  // namespace collector_arguments_test
