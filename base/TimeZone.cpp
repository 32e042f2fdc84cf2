#include "base/TimeZone.h"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/Numeric.h"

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

struct PinState {
  std::mutex mutex;
  std::optional<TimeZone> zone;
};

PinState& pinState() {
  static PinState state;
  return state;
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

TimeZone TimeZone::resolve(const std::optional<std::string>& tzVariable,
                           const std::filesystem::path& localtimeLink) {
  if (tzVariable) {
    std::string value = *tzVariable;
    if (value.starts_with(':')) {
      value.erase(0, 1);
    }
    if (value.starts_with('/')) {
      auto name = zoneNameFromPath(value);
      if (!name) {
        return utc();
      }
      value = *name;
    }
    auto zone = named(value);
    return zone ? *zone : utc();
  }
  std::error_code error;
  const auto target = std::filesystem::read_symlink(localtimeLink, error);
  if (!error) {
    if (auto name = zoneNameFromPath(target.string())) {
      if (auto zone = named(*name)) {
        return *zone;
      }
    }
  }
  return utc();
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
  return resolve(tz ? std::optional<std::string>(tz) : std::nullopt, "/etc/localtime");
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
  if (zone_ == nullptr) {
    return 0;
  }
  return static_cast<int32_t>(zone_->get_info(sys(clampInstant(t))).offset.count());
}

std::optional<int64_t> TimeZone::nextTransition(int64_t t) const {
  if (zone_ == nullptr || t >= kLimit) {
    return std::nullopt;
  }
  auto info = zone_->get_info(sys(clampInstant(t)));
  const auto startOffset = info.offset;
  for (int step = 0; step < kMaxSameOffsetTransitions; ++step) {
    const int64_t end = info.end.time_since_epoch().count();
    if (end >= kLimit) {
      return std::nullopt;
    }
    info = zone_->get_info(info.end);
    if (info.offset != startOffset) {
      return end;
    }
  }
  return std::nullopt;
}

std::string TimeZone::abbreviation(int64_t t) const {
  if (zone_ == nullptr) {
    return identifier_;
  }
  auto abbreviation = zone_->get_info(sys(clampInstant(t))).abbrev;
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
  if (zone_ == nullptr) {
    return local;
  }
  // For a unique local time `first` is its only offset; for a repeated one the
  // earlier occurrence's; in a gap the offset before the change, which moves
  // the time forward by the gap.
  const auto info = zone_->get_info(date::local_seconds{seconds{local}});
  return local - info.first.offset.count();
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
