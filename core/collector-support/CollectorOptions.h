#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The collector's parsed command line.
struct CollectorOptions {
  // --db; none: the default database path.
  std::optional<std::string> databasePath;
  // --interval: awake seconds between readings.
  int64_t intervalSeconds = 60;
  // --flush-every: records buffered per database write.
  int64_t flushEvery = 5;
  // --wait-for-lock: wait for another collector instead of exiting.
  bool waitForLock = false;
  // none: the default report folders; empty (--no-reports): none watched;
  // otherwise exactly these folders (--reports-dir), in the order given.
  std::optional<std::vector<std::string>> reportDirectories;
  // --maintain-once: roll up and compact, then exit.
  bool maintainOnce = false;
  // --log, as typed: a leading "~/" is expanded only when the log is opened;
  // none without --log and for "--log /", which keeps the log on stderr.
  std::optional<std::string> logPath;
  // --agent: running as a LaunchAgent.
  bool agent = false;

  friend bool operator==(const CollectorOptions&, const CollectorOptions&) = default;
};

// What the command line asks the collector to do: record (or maintain) with
// options, print the usage text, or print the version.
struct CollectorCommand {
  struct Run {
    CollectorOptions options;
    friend bool operator==(const Run&, const Run&) = default;
  };
  struct Help {
    friend bool operator==(const Help&, const Help&) = default;
  };
  struct Version {
    friend bool operator==(const Version&, const Version&) = default;
  };

  std::variant<Run, Help, Version> value;

  friend bool operator==(const CollectorCommand&, const CollectorCommand&) = default;
};
