#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}
namespace Posix {
class time_zone;
}

// The local calendar fields of one instant in a zone (proleptic Gregorian).
struct LocalDateTime {
  int32_t year = 1970;
  int32_t month = 1;   // 1 to 12
  int32_t day = 1;     // 1 to 31
  int32_t hour = 0;    // 0 to 23
  int32_t minute = 0;  // 0 to 59
  int32_t second = 0;  // 0 to 59
  int32_t weekday = 4; // 0 = Sunday … 6 = Saturday

  // "%04d-%02d-%02d" of year, month and day.
  std::string dateText() const;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// A time zone, as a value: one of the operating system's tz database, or one
// that a POSIX TZ rule describes ("JST-9", "EST5EDT,M3.2.0/2,M11.1.0/2"). Every
// question about local clocks (the offset at an instant, clock changes, local
// days and calendar fields) goes through this one type, so a test can pin the
// zone.
//
// All instants are Int64 unix seconds (UTC). Instants beyond about ±8000 years
// are answered as if they were at that limit: nothing wraps or throws.
class TimeZone {
 public:
  // UTC, available even without a tz database.
  static TimeZone utc();

  // The zone of the tz database with this identifier ("Europe/Berlin",
  // "Asia/Kolkata", "UTC"), or none when the database has no such zone.
  static std::optional<TimeZone> named(std::string_view identifier);

  // The zone a POSIX TZ rule describes: standard name and offset, then
  // optionally a daylight name, offset and the rules of its start and end
  // ("<+0530>-5:30", "CET-1CEST,M3.5.0,M10.5.0/3"). A daylight name without
  // rules takes the C library's default, the United States' rules
  // (M3.2.0,M11.1.0). None for text that is no such rule.
  static std::optional<TimeZone> posixRule(std::string_view rule);

  // The zone this process runs in: a pinned zone when a test pinned one;
  // otherwise the zone the TZ variable names or describes, else the zone of
  // /etc/localtime, else UTC. Resolved on every call, so a change of the
  // system's zone is seen by the next caller. The first time in a process
  // that TZ or /etc/localtime gives a zone nothing here understands, one line
  // says that UTC is used instead (see setProblemWriter).
  static TimeZone current();

  // Where the system's zone is found: the zone file /etc/localtime, mostly a
  // link into the zone database, and the database's folder of zone files.
  struct Sources {
    std::filesystem::path localtime = "/etc/localtime";
    std::filesystem::path zoneinfo = "/usr/share/zoneinfo";
  };

  // The resolution rule of current(), with its inputs given: `tzVariable` is
  // the value of TZ (none when unset). TZ is read as the C library reads it
  // (so that SQLite's 'localtime', which asks the C library, agrees): a zone
  // file, named below the database ("Europe/Paris", "posix/Europe/Paris",
  // "right/Europe/Paris") or by its path ("/usr/share/zoneinfo/Asia/Tokyo"),
  // a leading ":" allowed, else a POSIX rule; a TZ that is set but empty means
  // UTC. Unset, the zone of the file `sources.localtime` counts. A zone file
  // is taken as the zone of the database it lies in (by its own path, where
  // it links to, or its path without links), else as the zone whose file
  // holds the same bytes (a copy); a zone of "right/", which counts leap
  // seconds, is taken as the same zone without them. A zone that is not
  // understood means UTC too, and `problem` (when given) gets one sentence
  // saying so.
  static TimeZone resolve(const std::optional<std::string>& tzVariable, const Sources& sources,
                          std::string* problem = nullptr);

  // Where current() tells that it fell back to UTC, for the whole program
  // (the collector: its log); null restores the default, a line on standard
  // error. Told once per process.
  static void setProblemWriter(std::function<void(const std::string& message)> writer);

  // Pins what current() returns while it lives (for tests); defined below.
  class CurrentPin;

  const std::string& identifier() const { return identifier_; }

  // Seconds east of UTC in effect at the instant t.
  int32_t offset(int64_t t) const;

  // The first instant strictly after t at which the offset changes, or none
  // when the database knows no later change.
  std::optional<int64_t> nextTransition(int64_t t) const;

  // The zone's abbreviation at t ("CEST", "IST", "+0545"), or its identifier
  // when it has none.
  std::string abbreviation(int64_t t) const;

  // Calendar fields of t on the local clock.
  LocalDateTime localDateTime(int64_t t) const;

  // The instant at which a local clock shows `localSeconds` (seconds since
  // 1970-01-01 00:00 on the local clock). A local time that occurs twice maps
  // to its first occurrence; one that falls into a forward gap is moved forward
  // by the length of the gap (so a skipped midnight maps to the change).
  int64_t instant(int64_t localSeconds) const;

  // The instant of a calendar date and time (fields as in LocalDateTime; the
  // weekday is ignored, a day beyond the month's end runs into the next month).
  int64_t instant(const LocalDateTime& local) const;

  // The first instant of the local day that contains t (its local midnight, or
  // the clock change when midnight does not exist that day).
  int64_t startOfLocalDay(int64_t t) const;

  // The same local clock time `days` local days later (or earlier), resolved as
  // in instant(): one calendar day after a local midnight is the next local
  // midnight, 23 or 25 hours later on a day with a clock change.
  int64_t addingLocalDays(int64_t t, int64_t days) const;

  // Zones are equal when their identifiers are: the database's name, or the
  // text of the POSIX rule.
  friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.identifier_ == b.identifier_; }

 private:
  TimeZone(std::string identifier, const date::time_zone* zone) : identifier_(std::move(identifier)), zone_(zone) {}
  TimeZone(std::string identifier, std::shared_ptr<const Posix::time_zone> rule)
      : identifier_(std::move(identifier)), rule_(std::move(rule)) {}

  std::string identifier_;
  // At most one of the two is set; neither: UTC without a tz database.
  const date::time_zone* zone_ = nullptr;
  std::shared_ptr<const Posix::time_zone> rule_;
};

// Pins what TimeZone::current() returns while the object lives and restores
// the earlier pin afterwards. For tests: pins made from several threads at once
// are not ordered.
class TimeZone::CurrentPin {
 public:
  explicit CurrentPin(const TimeZone& zone);
  ~CurrentPin();
  CurrentPin(const CurrentPin&) = delete;
  CurrentPin& operator=(const CurrentPin&) = delete;

 private:
  std::optional<TimeZone> previous_;
};

template <>
struct std::hash<TimeZone> {
  size_t operator()(const TimeZone& zone) const noexcept { return std::hash<std::string>{}(zone.identifier()); }
};
