#include "base/TimeZone.h"

#include <date/date.h>
#include <date/tz.h>

// The POSIX zone header of this version of the date library names hh_mm_ss
// after `using namespace date; using namespace std::chrono;`, which C++20
// makes ambiguous; a name in its own namespace is found first. The header
// defines a function without `inline`, so this file is the only one that
// includes it.
namespace Posix {
template <class Duration>
using hh_mm_ss = date::hh_mm_ss<Duration>;
}  // namespace Posix
#include <date/ptz.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/Numeric.h"
#include "base/StandardErrorLine.h"

namespace {

using std::chrono::seconds;

// About ±8700 years: far inside what the date library's calendar arithmetic
// handles, far outside any instant this system records.
constexpr int64_t kLimit = int64_t{1} << 38;
constexpr int64_t kSecondsPerDay = 86400;
// A zone's transitions repeat at most a few times a year; skipping changes of
// abbreviation alone never needs more steps than this.
constexpr int kMaxSameOffsetTransitions = 64;

int64_t clampInstant(int64_t t) { return std::clamp(t, -kLimit, kLimit); }

using Numeric::floorDiv;

date::sys_seconds sys(int64_t t) { return date::sys_seconds{seconds{t}}; }

// "Europe/Berlin" from "/usr/share/zoneinfo/Europe/Berlin" or
// "../usr/share/zoneinfo/posix/Europe/Berlin"; none for a path outside a
// zoneinfo folder.
std::optional<std::string> zoneNameFromPath(const std::string& path) {
  constexpr std::string_view marker = "zoneinfo/";
  const auto found = path.rfind(marker);
  if (found == std::string::npos) {
    return std::nullopt;
  }
  std::string name = path.substr(found + marker.size());
  for (std::string_view prefix : {"posix/", "right/"}) {
    if (name.starts_with(prefix)) {
      name.erase(0, prefix.size());
    }
  }
  return name;
}

// What the C library assumes of a POSIX rule with a daylight name and no
// rules of its own: the rules of the "posixrules" zone, America/New_York's.
constexpr std::string_view kDefaultDaylightRules = ",M3.2.0,M11.1.0";

// A POSIX rule is short; the C library reads no more than this either.
constexpr size_t kMaxRuleLength = 256;

// The period of the zone (database, rule or UTC) that contains t.
date::sys_info infoAt(const date::time_zone* zone, const Posix::time_zone* rule, int64_t t) {
  if (zone != nullptr) {
    return zone->get_info(sys(t));
  }
  if (rule != nullptr) {
    return rule->get_info(sys(t));
  }
  date::sys_info utc{};
  utc.begin = date::sys_seconds{seconds{-kLimit}};
  utc.end = date::sys_seconds{seconds{kLimit}};
  utc.abbrev = "UTC";
  return utc;
}

// The offset a local time is taken at: the only one for a unique local time,
// the earlier occurrence's for a repeated one, and in a gap the offset before
// the change, which moves the time forward by the gap.
seconds localOffset(const date::time_zone* zone, const Posix::time_zone* rule, int64_t local) {
  const date::local_seconds time{seconds{local}};
  if (zone != nullptr) {
    return zone->get_info(time).first.offset;
  }
  if (rule != nullptr) {
    return rule->get_info(time).first.offset;
  }
  return seconds{0};
}

// The text of TZ as one line shows it: control characters as "?".
std::string shownSetting(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  return text;
}

struct PinState {
  std::mutex mutex;
  std::optional<TimeZone> zone;
  std::function<void(const std::string&)> problemWriter;
  std::atomic<bool> problemTold{false};
};

PinState& pinState() {
  static PinState state;
  return state;
}

// Tells the problem unless one was told before in this process; never throws.
void tellOnce(const std::string& problem) {
  PinState& state = pinState();
  if (state.problemTold.exchange(true)) {
    return;
  }
  std::function<void(const std::string&)> writer;
  {
    std::lock_guard lock(state.mutex);
    writer = state.problemWriter;
  }
  StandardErrorLine::writeThrough(writer, problem);
}

}  // namespace

std::string LocalDateTime::dateText() const {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

TimeZone TimeZone::utc() {
  static const TimeZone zone = [] {
    auto found = named("UTC");
    return found ? *found : TimeZone("UTC", nullptr);
  }();
  return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
  if (identifier.empty()) {
    return std::nullopt;
  }
  try {
    // The database lists the zone files once; a name is only ever looked up in
    // that list, never opened as a path.
    const date::time_zone* zone = date::locate_zone(identifier);
    return TimeZone(std::string(identifier), zone);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<TimeZone> TimeZone::posixRule(std::string_view rule) {
  if (rule.empty() || rule.size() > kMaxRuleLength) {
    return std::nullopt;
  }
  // With the default rules appended, a rule with a daylight name and none of
  // its own reads as the C library reads it; any other rule then fails to
  // parse and is read as it is.
  std::vector<std::string> readings;
  if (rule.find(',') == std::string_view::npos) {
    readings.push_back(std::string(rule) + std::string(kDefaultDaylightRules));
  }
  readings.emplace_back(rule);
  for (const std::string& reading : readings) {
    try {
      return TimeZone(std::string(rule), std::make_shared<const Posix::time_zone>(reading));
    } catch (const std::exception&) {
      // Not a rule in this reading.
    }
  }
  return std::nullopt;
}

TimeZone TimeZone::resolve(const std::optional<std::string>& tzVariable, const std::filesystem::path& localtimeLink,
                           std::string* problem) {
  const auto fallBack = [problem](const std::string& why) {
    if (problem != nullptr) {
      *problem = why + "; local times are shown in UTC";
    }
    return utc();
  };
  if (tzVariable) {
    std::string value = *tzVariable;
    if (value.starts_with(':')) {
      value.erase(0, 1);
    }
    if (value.empty()) {
      return utc();
    }
    if (value.starts_with('/')) {
      // A zone file named by its path, or by a link to it (/etc/localtime).
      auto name = zoneNameFromPath(value);
      if (!name) {
        std::error_code error;
        const auto target = std::filesystem::canonical(value, error);
        if (!error) {
          name = zoneNameFromPath(target.string());
        }
      }
      if (auto zone = name ? named(*name) : std::nullopt) {
        return *zone;
      }
    } else if (auto zone = named(value)) {
      return *zone;
    } else if (auto rule = posixRule(value)) {
      return *rule;
    }
    return fallBack("TZ=\"" + shownSetting(*tzVariable) +
                    "\" is neither a zone of the time zone database nor a POSIX time zone rule");
  }
  std::error_code error;
  const auto target = std::filesystem::read_symlink(localtimeLink, error);
  if (!error) {
    if (auto name = zoneNameFromPath(target.string())) {
      if (auto zone = named(*name)) {
        return *zone;
      }
    }
    return fallBack(localtimeLink.string() + " links to " + shownSetting(target.string()) +
                    ", which is no zone of the time zone database");
  }
  if (std::filesystem::exists(localtimeLink, error)) {
    return fallBack(localtimeLink.string() + " is not a link into the time zone database");
  }
  return utc();
}

void TimeZone::setProblemWriter(std::function<void(const std::string& message)> writer) {
  PinState& state = pinState();
  std::lock_guard lock(state.mutex);
  state.problemWriter = std::move(writer);
}

TimeZone TimeZone::current() {
  {
    PinState& state = pinState();
    std::lock_guard lock(state.mutex);
    if (state.zone) {
      return *state.zone;
    }
  }
  const char* tz = std::getenv("TZ");
  std::string problem;
  TimeZone zone = resolve(tz ? std::optional<std::string>(tz) : std::nullopt, "/etc/localtime", &problem);
  if (!problem.empty()) {
    tellOnce(problem);
  }
  return zone;
}

TimeZone::CurrentPin::CurrentPin(const TimeZone& zone) {
  PinState& state = pinState();
  std::lock_guard lock(state.mutex);
  previous_ = state.zone;
  state.zone = zone;
}

TimeZone::CurrentPin::~CurrentPin() {
  PinState& state = pinState();
  std::lock_guard lock(state.mutex);
  state.zone = previous_;
}

int32_t TimeZone::offset(int64_t t) const {
  return static_cast<int32_t>(infoAt(zone_, rule_.get(), clampInstant(t)).offset.count());
}

std::optional<int64_t> TimeZone::nextTransition(int64_t t) const {
  if (t >= kLimit) {
    return std::nullopt;
  }
  auto info = infoAt(zone_, rule_.get(), clampInstant(t));
  const auto startOffset = info.offset;
  for (int step = 0; step < kMaxSameOffsetTransitions; ++step) {
    const int64_t end = info.end.time_since_epoch().count();
    if (end >= kLimit) {
      return std::nullopt;
    }
    info = infoAt(zone_, rule_.get(), end);
    if (info.offset != startOffset) {
      return end;
    }
  }
  return std::nullopt;
}

std::string TimeZone::abbreviation(int64_t t) const {
  if (zone_ == nullptr && rule_ == nullptr) {
    return identifier_;
  }
  auto abbreviation = infoAt(zone_, rule_.get(), clampInstant(t)).abbrev;
  return abbreviation.empty() ? identifier_ : abbreviation;
}

LocalDateTime TimeZone::localDateTime(int64_t t) const {
  const int64_t instant = clampInstant(t);
  const int64_t local = instant + offset(instant);
  const int64_t dayNumber = floorDiv(local, kSecondsPerDay);
  const int64_t secondOfDay = local - dayNumber * kSecondsPerDay;
  const date::sys_days day{date::days{dayNumber}};
  const date::year_month_day ymd{day};
  LocalDateTime result;
  result.year = static_cast<int>(ymd.year());
  result.month = static_cast<int32_t>(static_cast<unsigned>(ymd.month()));
  result.day = static_cast<int32_t>(static_cast<unsigned>(ymd.day()));
  result.hour = static_cast<int32_t>(secondOfDay / 3600);
  result.minute = static_cast<int32_t>(secondOfDay / 60 % 60);
  result.second = static_cast<int32_t>(secondOfDay % 60);
  result.weekday = static_cast<int32_t>(date::weekday{day}.c_encoding());
  return result;
}

int64_t TimeZone::instant(int64_t localSeconds) const {
  const int64_t local = clampInstant(localSeconds);
  return local - localOffset(zone_, rule_.get(), local).count();
}

int64_t TimeZone::instant(const LocalDateTime& local) const {
  // Months beyond 1–12 carry into the year; years are kept inside the
  // supported range before any arithmetic.
  int64_t year = std::clamp<int64_t>(local.year, -8000, 8000);
  int64_t month = int64_t{local.month} - 1;
  year += floorDiv(month, 12);
  month -= floorDiv(month, 12) * 12;
  const date::sys_days first = date::year_month_day{date::year{static_cast<int>(year)},
                                                    date::month{static_cast<unsigned>(month + 1)}, date::day{1}};
  const int64_t days = first.time_since_epoch().count() + (int64_t{local.day} - 1);
  const int64_t localSeconds =
      days * kSecondsPerDay + int64_t{local.hour} * 3600 + int64_t{local.minute} * 60 + int64_t{local.second};
  return instant(localSeconds);
}

int64_t TimeZone::startOfLocalDay(int64_t t) const {
  const int64_t instant = clampInstant(t);
  const int64_t local = instant + offset(instant);
  return this->instant(floorDiv(local, kSecondsPerDay) * kSecondsPerDay);
}

int64_t TimeZone::addingLocalDays(int64_t t, int64_t days) const {
  const int64_t instant = clampInstant(t);
  const int64_t boundedDays = std::clamp<int64_t>(days, -2 * kLimit / kSecondsPerDay, 2 * kLimit / kSecondsPerDay);
  return this->instant(instant + offset(instant) + boundedDays * kSecondsPerDay);
}
