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

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>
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

namespace fs = std::filesystem;

// The zone's name of a zone file at `path` below the zone database at
// `root` ("Europe/Berlin" of <root>/Europe/Berlin, of <root>/posix/Europe/Berlin
// and of <root>/right/Europe/Berlin, which counts leap seconds and is taken as
// the zone without them); none for a path outside it. Paths as they are
// written, without looking at the file system.
std::optional<std::string> nameBelow(const fs::path& path, const fs::path& root) {
  std::error_code error;
  const fs::path file = fs::absolute(path, error).lexically_normal();
  const fs::path base = fs::absolute(root, error).lexically_normal();
  if (error) {
    return std::nullopt;
  }
  std::string name = file.lexically_relative(base).generic_string();
  if (name.empty() || name == "." || name.starts_with("..")) {
    return std::nullopt;
  }
  for (std::string_view prefix : {"posix/", "right/"}) {
    if (name.starts_with(prefix)) {
      name.erase(0, prefix.size());
    }
  }
  return name;
}

std::optional<std::string> contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.good() && !file.eof()) {
    return std::nullopt;
  }
  return text;
}

// The name of the database zone whose file below `root` holds the same bytes
// as the file at `path` (a copy of a zone file, as /etc/localtime is on some
// systems); none when no zone's does. The database's links are left out where
// they are symbolic links, so a copy is named after the zone itself. Each
// answer is kept for the file as it is (device, inode, size and change time),
// so a copy is compared only once while it stays unchanged.
std::optional<std::string> nameOfCopy(const fs::path& path, const fs::path& root) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  const auto key = std::make_tuple(root.string(), status.st_dev, status.st_ino, status.st_size,
                                   status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
  static std::mutex mutex;
  static std::map<decltype(key), std::optional<std::string>> known;
  {
    std::lock_guard lock(mutex);
    if (const auto found = known.find(key); found != known.end()) {
      return found->second;
    }
  }
  std::optional<std::string> name;
  try {
    std::optional<std::string> copy;
    for (const date::time_zone& zone : date::get_tzdb().zones) {
      const fs::path candidate = root / zone.name();
      struct stat candidateStatus {};
      if (::lstat(candidate.c_str(), &candidateStatus) != 0 || !S_ISREG(candidateStatus.st_mode) ||
          candidateStatus.st_size != status.st_size) {
        continue;
      }
      if (!copy) {
        copy = contents(path);
        if (!copy) {
          break;
        }
      }
      if (contents(candidate) == copy) {
        name = zone.name();
        break;
      }
    }
  } catch (const std::exception&) {
    // No database, or a file that went away: no zone.
  }
  std::lock_guard lock(mutex);
  // A handful of files is ever asked about; the list stays small.
  if (known.size() >= 16) {
    known.clear();
  }
  known.emplace(key, name);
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

namespace {

// The zone of the zone file at `path`, as the C library reads it, with the
// zone database at `root`: the database's zone of the path below `root`
// (where a link at `path` points, or the file itself through every link), or
// the zone whose file holds the same bytes. None where no file is there.
std::optional<TimeZone> zoneOfFile(const fs::path& path, const fs::path& root) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    return std::nullopt;
  }
  const auto zoneBelow = [](const fs::path& place, const fs::path& folder) -> std::optional<TimeZone> {
    const auto name = nameBelow(place, folder);
    return name ? TimeZone::named(*name) : std::nullopt;
  };
  // Each place the file is known by, the cheapest first: its path, where a
  // link at it points, and the file itself through every link, with the
  // database's folder as the same way leads to it.
  if (auto zone = zoneBelow(path, root)) {
    return zone;
  }
  std::vector<fs::path> leadsTo;
  if (const fs::path target = fs::read_symlink(path, error); !error) {
    leadsTo.push_back(target.is_absolute() ? target : path.parent_path() / target);
    if (auto zone = zoneBelow(leadsTo.back(), root)) {
      return zone;
    }
  }
  std::error_code fileError;
  std::error_code rootError;
  if (fs::path file = fs::canonical(path, fileError); !fileError) {
    const fs::path base = fs::canonical(root, rootError);
    if (auto zone = rootError ? std::nullopt : zoneBelow(file, base)) {
      return zone;
    }
    leadsTo.push_back(std::move(file));
  }
  // A zone database kept in another folder than `root` (as some systems
  // keep it): the name after the last "zoneinfo/" of where the file leads.
  for (const fs::path& place : leadsTo) {
    const std::string text = place.generic_string();
    constexpr std::string_view marker = "zoneinfo/";
    if (const size_t found = text.rfind(marker); found != std::string::npos) {
      if (auto zone = zoneBelow(place, text.substr(0, found + marker.size()))) {
        return zone;
      }
    }
  }
  const auto name = nameOfCopy(path, root);
  return name ? TimeZone::named(*name) : std::nullopt;
}

}  // namespace

TimeZone TimeZone::resolve(const std::optional<std::string>& tzVariable, const Sources& sources,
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
    // As for the C library: a zone file (by its path, or its name below the
    // database), else a POSIX rule.
    if (value.starts_with('/')) {
      if (auto zone = zoneOfFile(value, sources.zoneinfo)) {
        return *zone;
      }
    } else if (auto zone = named(value)) {
      return *zone;
    } else if (auto file = zoneOfFile(sources.zoneinfo / value, sources.zoneinfo)) {
      return *file;
    } else if (auto rule = posixRule(value)) {
      return *rule;
    }
    return fallBack("TZ=\"" + shownSetting(*tzVariable) +
                    "\" is neither a zone of the time zone database nor a POSIX time zone rule");
  }
  if (auto zone = zoneOfFile(sources.localtime, sources.zoneinfo)) {
    return *zone;
  }
  std::error_code error;
  if (const auto target = fs::read_symlink(sources.localtime, error); !error) {
    return fallBack(sources.localtime.string() + " links to " + shownSetting(target.string()) +
                    ", which is no zone of the time zone database");
  }
  if (fs::exists(sources.localtime, error)) {
    return fallBack(sources.localtime.string() +
                    " is neither a link into the time zone database nor a copy of one of its zones");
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
  TimeZone zone = resolve(tz ? std::optional<std::string>(tz) : std::nullopt, Sources{}, &problem);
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
