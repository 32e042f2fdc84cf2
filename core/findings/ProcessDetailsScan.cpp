#include "core/findings/ProcessDetailsScan.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/ExactSum.h"
#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/findings/IdPositions.h"
#include "core/storage/Statement.h"

namespace ProcessDetailsScan {

namespace {

// What one process name of one finding's app did in the finding's period.
// The sums are exact until the scans are done, so that they do not depend
// on how the period was split over connections nor on the order the parts
// are joined in: CPU seconds rounded once, written bytes summed as integers.
struct NameFigures {
  ExactSum cpuSeconds;
  int64_t diskWrittenBytes = 0;
  int64_t maxFootprintBytes = std::numeric_limits<int64_t>::min();
  // The pids met, a pid met again right after itself kept once; counted
  // when the scans are done.
  std::vector<int64_t> pids;
  // Set when the scans are done.
  size_t pidCount = 0;
  double cpuTotal = 0;

  void addPid(int64_t pid) {
    if (pids.empty() || pids.back() != pid) {
      pids.push_back(pid);
    }
  }

  void add(const NameFigures& other) {
    cpuSeconds.add(other.cpuSeconds);
    diskWrittenBytes = Numeric::saturatingAdd(diskWrittenBytes, other.diskWrittenBytes);
    maxFootprintBytes = std::max(maxFootprintBytes, other.maxFootprintBytes);
    pids.insert(pids.end(), other.pids.begin(), other.pids.end());
  }

  double diskTotal() const { return static_cast<double>(diskWrittenBytes); }

  void finish() {
    std::sort(pids.begin(), pids.end());
    pidCount = static_cast<size_t>(std::unique(pids.begin(), pids.end()) - pids.begin());
    cpuTotal = cpuSeconds.value();
  }
};

struct StoredName {
  std::string bytes;
  // Matches LIKE '%Helper (Renderer)%': ASCII letters in any case.
  bool isRenderer = false;
};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsIgnoringAsciiCase(std::string_view text, std::string_view lowerNeedle) {
  if (lowerNeedle.size() > text.size()) {
    return false;
  }
  for (size_t start = 0; start + lowerNeedle.size() <= text.size(); ++start) {
    size_t matched = 0;
    while (matched < lowerNeedle.size() && asciiLower(text[start + matched]) == lowerNeedle[matched]) {
      ++matched;
    }
    if (matched == lowerNeedle.size()) {
      return true;
    }
  }
  return false;
}

using AppKey = std::pair<std::string, std::optional<std::string>>;

// The apps the requests name, each with its requests, and the position of
// the app of every group that has one (`name = ?` and `bundle_id IS ?`):
// groups equal in name and bundle id share it.
struct RequestedApps {
  IdPositions positionOfGroup;
  std::vector<std::vector<size_t>> requests;
  // Per app, the ids of its groups, ascending.
  std::vector<std::vector<int64_t>> groupsOfApp;
};

RequestedApps requestedApps(Connection& connection, const std::vector<Request>& requests) {
  std::map<AppKey, size_t> positionOfApp;
  RequestedApps apps;
  for (size_t index = 0; index < requests.size(); ++index) {
    const FindingSubject& subject = requests[index].subject;
    const auto [found, added] =
        positionOfApp.try_emplace(AppKey{subject.name.value_or(""), subject.bundleID}, apps.requests.size());
    if (added) {
      apps.requests.emplace_back();
    }
    apps.requests[found->second].push_back(index);
  }
  std::vector<std::pair<int64_t, size_t>> positions;
  Statement groups = connection.prepare("SELECT id, name, bundle_id FROM process_group");
  while (groups.step()) {
    std::optional<std::string> bundleID;
    if (!groups.isNull(2)) {
      bundleID = std::string(groups.rawText(2));
    }
    const auto found = positionOfApp.find(AppKey{std::string(groups.rawText(1)), std::move(bundleID)});
    if (found != positionOfApp.end()) {
      positions.emplace_back(groups.int64(0), found->second);
    }
  }
  apps.positionOfGroup = IdPositions(positions);
  apps.groupsOfApp.resize(apps.requests.size());
  for (const auto& [id, position] : positions) {
    apps.groupsOfApp[position].push_back(id);
  }
  for (std::vector<int64_t>& ids : apps.groupsOfApp) {
    std::sort(ids.begin(), ids.end());
  }
  return apps;
}

// Every stored process name, with its position by id.
struct StoredNames {
  std::vector<StoredName> names;
  IdPositions positionOfID;
};

StoredNames storedNames(Connection& connection) {
  StoredNames stored;
  std::vector<std::pair<int64_t, size_t>> positions;
  Statement statement = connection.prepare("SELECT id, name FROM process_name");
  while (statement.step()) {
    StoredName name;
    name.bytes = std::string(statement.rawText(1));
    name.isRenderer = containsIgnoringAsciiCase(name.bytes, "helper (renderer)");
    positions.emplace_back(statement.int64(0), stored.names.size());
    stored.names.push_back(std::move(name));
  }
  stored.positionOfID = IdPositions(positions);
  return stored;
}

struct Ranked {
  const std::string* name = nullptr;
  const NameFigures* figures = nullptr;
};

// The per-finding query's ORDER BY: the rule's measure, then the name's bytes.
bool rankedBefore(FindingRule rule, const Ranked& a, const Ranked& b) {
  const NameFigures& x = *a.figures;
  const NameFigures& y = *b.figures;
  switch (rule) {
    case FindingRule::heavyDiskWrites:
      // As the figures are shown: bytes as doubles.
      if (x.diskTotal() != y.diskTotal()) return x.diskTotal() > y.diskTotal();
      break;
    case FindingRule::memoryGrowth:
      if (x.maxFootprintBytes != y.maxFootprintBytes) return x.maxFootprintBytes > y.maxFootprintBytes;
      break;
    case FindingRule::processStorm:
      if (x.pidCount != y.pidCount) return x.pidCount > y.pidCount;
      if (x.cpuTotal != y.cpuTotal) return x.cpuTotal > y.cpuTotal;
      break;
    default:
      if (x.cpuTotal != y.cpuTotal) return x.cpuTotal > y.cpuTotal;
      break;
  }
  return *a.name < *b.name;
}

// What one scan found, per request: the figures by name position.
struct Found {
  std::vector<std::unordered_map<size_t, NameFigures>> figures;
  std::vector<char> renderer;

  // Adds what a scan of other periods found.
  void merge(Found&& other) {
    for (size_t index = 0; index < figures.size(); ++index) {
      for (const auto& [name, entry] : other.figures[index]) {
        figures[index][name].add(entry);
      }
      renderer[index] = renderer[index] || other.renderer[index];
    }
  }
};

// The requests of one app while rows pass in ts order: those whose period
// has begun are active until it ends, so a row is checked only against the
// periods that can hold it.
class GroupWindows {
 public:
  GroupWindows(const std::vector<size_t>& indexes, const std::vector<Request>& requests) {
    for (const size_t index : indexes) {
      const Request& request = requests[index];
      if (request.after < request.through) {
        waiting_.push_back(Window{request.after, request.through, index});
      }
    }
    std::sort(waiting_.begin(), waiting_.end(),
              [](const Window& a, const Window& b) { return a.after > b.after; });
  }

  // Calls `each` with every request whose period holds ts; ts never decreases.
  template <typename Each>
  void forEachHolding(int64_t ts, const Each& each) {
    while (!waiting_.empty() && waiting_.back().after < ts) {
      active_.push_back(waiting_.back());
      waiting_.pop_back();
    }
    for (size_t position = 0; position < active_.size();) {
      if (ts > active_[position].through) {
        active_[position] = active_.back();
        active_.pop_back();
        continue;
      }
      each(active_[position].index);
      ++position;
    }
  }

 private:
  struct Window {
    int64_t after = 0;
    int64_t through = 0;
    size_t index = 0;
  };
  // Not yet begun, the earliest last.
  std::vector<Window> waiting_;
  std::vector<Window> active_;
};

// One requested app while a scan reads its rows: its requests' periods
// and the names met in its rows so far, each with a slot of its own.
struct AppScan {
  GroupWindows windows;
  // Name position to slot, and slot to name position.
  std::unordered_map<size_t, size_t> slotOfName;
  std::vector<size_t> nameOfSlot;

  size_t slotOf(size_t name) {
    const auto [found, added] = slotOfName.try_emplace(name, nameOfSlot.size());
    if (added) {
      nameOfSlot.push_back(name);
    }
    return found->second;
  }
};

// The most groups named one by one in the scan's SQL.
constexpr size_t listedGroupsLimit = 500;

// Which rows the scan's SQL passes: those of the given groups, so that
// SQLite passes over the other apps' rows, where they are few enough to
// list; else every row with a group (rows without one belong to no app).
std::string groupCondition(const std::vector<int64_t>& groupIDs) {
  if (groupIDs.size() > listedGroupsLimit) {
    return "group_id IS NOT NULL";
  }
  std::string condition = "group_id IN (";
  for (size_t index = 0; index < groupIDs.size(); ++index) {
    if (index > 0) {
      condition += ',';
    }
    condition += std::to_string(groupIDs[index]);
  }
  return condition + ")";
}

// A part of a scanned range, after < ts <= through, in which the same
// apps have a request whose period meets it: the rows of their groups.
struct Stretch {
  int64_t after = 0;
  int64_t through = 0;
  std::vector<int64_t> groupIDs;
};

// The range cut where a request's period begins or ends, each part with the
// groups of the apps whose requests meet it; parts that no request meets are
// left out, and neighbours with the same groups joined.
std::vector<Stretch> stretchesOf(int64_t after, int64_t through, const std::vector<Request>& requests,
                                 const RequestedApps& apps) {
  std::vector<int64_t> cuts{after, through};
  for (const Request& request : requests) {
    for (const int64_t cut : {request.after, request.through}) {
      if (cut > after && cut < through) {
        cuts.push_back(cut);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<Stretch> stretches;
  for (size_t cut = 0; cut + 1 < cuts.size(); ++cut) {
    const int64_t from = cuts[cut];
    const int64_t to = cuts[cut + 1];
    std::vector<int64_t> groupIDs;
    for (size_t app = 0; app < apps.requests.size(); ++app) {
      const bool meets = std::any_of(apps.requests[app].begin(), apps.requests[app].end(), [&](size_t index) {
        return requests[index].after < to && from < requests[index].through;
      });
      if (meets) {
        groupIDs.insert(groupIDs.end(), apps.groupsOfApp[app].begin(), apps.groupsOfApp[app].end());
      }
    }
    if (groupIDs.empty()) {
      continue;
    }
    std::sort(groupIDs.begin(), groupIDs.end());
    if (!stretches.empty() && stretches.back().through == from && stretches.back().groupIDs == groupIDs) {
      stretches.back().through = to;
    } else {
      stretches.push_back(Stretch{from, to, std::move(groupIDs)});
    }
  }
  return stretches;
}

void scan(Connection& connection, const SnapshotWorkers::Ranges& ranges, const std::vector<Request>& requests,
          const RequestedApps& apps, const StoredNames& names, Found& found) {
  found.figures.assign(requests.size(), {});
  found.renderer.assign(requests.size(), 0);
  std::vector<AppScan> scans;
  scans.reserve(apps.requests.size());
  for (const std::vector<size_t>& indexes : apps.requests) {
    scans.push_back(AppScan{GroupWindows(indexes, requests), {}, {}});
  }
  // Per request, the figures by its app's slot; a slot whose name the
  // request's rows did not meet is left unseen.
  std::vector<std::vector<std::pair<bool, NameFigures>>> bySlot(requests.size());
  // One statement per set of groups, read stretch by stretch in ts order.
  std::map<std::string, Statement> statements;
  std::vector<Stretch> stretches;
  for (const auto& [after, through] : ranges) {
    std::vector<Stretch> parts = stretchesOf(after, through, requests, apps);
    stretches.insert(stretches.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  }
  for (const Stretch& stretch : stretches) {
    const std::string condition = groupCondition(stretch.groupIDs);
    auto prepared = statements.find(condition);
    if (prepared == statements.end()) {
      prepared = statements
                  .emplace(condition, connection.prepare("SELECT ts, group_id, name_id, pid, cpu_s, disk_written_bytes, "
                                                         "footprint_bytes FROM process_usage WHERE ts > ?1 AND ts <= ?2 "
                                                         "AND " +
                                                         condition + " ORDER BY ts"))
                  .first;
    }
    Statement& rows = prepared->second;
    rows.reset();
    rows.bindInt64(stretch.after, 1);
    rows.bindInt64(stretch.through, 2);
    while (rows.step()) {
      const std::optional<size_t> app = apps.positionOfGroup.find(rows.int64(1));
      if (!app) {
        continue;
      }
      const std::optional<size_t> name = names.positionOfID.find(rows.int64(2));
      if (!name) {
        continue;
      }
      AppScan& appScan = scans[*app];
      const bool isRenderer = names.names[*name].isRenderer;
      // The row's figures are read once, whatever the number of periods holding it.
      std::optional<size_t> slot;
      double cpuSeconds = 0;
      int64_t diskWrittenBytes = 0;
      int64_t footprintBytes = 0;
      int64_t pid = 0;
      appScan.windows.forEachHolding(rows.int64(0), [&](size_t index) {
        if (!slot) {
          slot = appScan.slotOf(*name);
          cpuSeconds = rows.real(4);
          diskWrittenBytes = rows.int64(5);
          footprintBytes = rows.int64(6);
          pid = rows.int64(3);
        }
        std::vector<std::pair<bool, NameFigures>>& figures = bySlot[index];
        if (figures.size() <= *slot) {
          figures.resize(*slot + 1);
        }
        auto& [seen, entry] = figures[*slot];
        seen = true;
        entry.cpuSeconds.add(cpuSeconds);
        entry.diskWrittenBytes = Numeric::saturatingAdd(entry.diskWrittenBytes, diskWrittenBytes);
        entry.maxFootprintBytes = std::max(entry.maxFootprintBytes, footprintBytes);
        entry.addPid(pid);
        if (requests[index].checkRenderer && isRenderer) {
          found.renderer[index] = 1;
        }
      });
    }
  }
  for (size_t app = 0; app < scans.size(); ++app) {
    for (const size_t index : apps.requests[app]) {
      std::vector<std::pair<bool, NameFigures>>& figures = bySlot[index];
      for (size_t slot = 0; slot < figures.size(); ++slot) {
        if (figures[slot].first) {
          found.figures[index].emplace(scans[app].nameOfSlot[slot], std::move(figures[slot].second));
        }
      }
    }
  }
}

// Periods shorter than this are read on one connection.
constexpr int64_t parallelFromSeconds = 6 * 3600;

}  // namespace

SnapshotWorkers::Ranges unionOfPeriods(const std::vector<Request>& requests) {
  SnapshotWorkers::Ranges periods;
  for (const Request& request : requests) {
    if (request.after < request.through) {
      periods.emplace_back(request.after, request.through);
    }
  }
  std::sort(periods.begin(), periods.end());
  SnapshotWorkers::Ranges joined;
  for (const auto& period : periods) {
    if (!joined.empty() && period.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, period.second);
    } else {
      joined.push_back(period);
    }
  }
  return joined;
}

size_t RequestHash::operator()(const Request& request) const noexcept {
  size_t seed = std::hash<FindingSubject>{}(request.subject);
  for (const int64_t value : {request.after, request.through, static_cast<int64_t>(request.rule),
                              static_cast<int64_t>(request.checkRenderer)}) {
    seed = seed * 1000003 ^ std::hash<int64_t>{}(value);
  }
  return seed;
}

std::vector<Answer> run(Connection& connection, const std::vector<Request>& requests,
                        const SnapshotWorkers::Setup* parallel) {
  std::vector<Answer> answers(requests.size());
  if (requests.empty()) {
    return answers;
  }
  const RequestedApps apps = requestedApps(connection, requests);
  const StoredNames names = storedNames(connection);
  const SnapshotWorkers::Ranges periods = unionOfPeriods(requests);
  int64_t seconds = 0;
  for (const auto& [after, through] : periods) {
    seconds += through - after;
  }
  const size_t parts =
      parallel != nullptr && seconds >= parallelFromSeconds ? SnapshotWorkers::tasksFor(parallel->connections) : 1;
  const std::vector<SnapshotWorkers::Ranges> lists = SnapshotWorkers::split(periods, parts);
  std::vector<Found> found(std::max<size_t>(lists.size(), 1));
  std::vector<std::function<void(Connection&)>> tasks;
  for (size_t list = 0; list < lists.size(); ++list) {
    tasks.push_back([&, list](Connection& on) { scan(on, lists[list], requests, apps, names, found[list]); });
  }
  SnapshotWorkers::run(connection, parallel, tasks);
  if (lists.empty()) {
    scan(connection, {}, requests, apps, names, found[0]);
  }
  for (size_t part = 1; part < found.size(); ++part) {
    found[0].merge(std::move(found[part]));
  }
  std::vector<std::unordered_map<size_t, NameFigures>>& figures = found[0].figures;
  for (size_t index = 0; index < requests.size(); ++index) {
    answers[index].hasRenderer = found[0].renderer[index] != 0;
  }

  for (size_t index = 0; index < requests.size(); ++index) {
    std::vector<Ranked> ranked;
    ranked.reserve(figures[index].size());
    for (auto& [name, entry] : figures[index]) {
      entry.finish();
      ranked.push_back(Ranked{&names.names[name].bytes, &entry});
    }
    const FindingRule rule = requests[index].rule;
    const size_t kept = std::min(ranked.size(), processLimit);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(),
                      [rule](const Ranked& a, const Ranked& b) { return rankedBefore(rule, a, b); });
    for (size_t position = 0; position < kept; ++position) {
      const NameFigures& entry = *ranked[position].figures;
      FindingProcess process;
      process.name = UnicodeText::replacingInvalidUtf8(*ranked[position].name);
      process.pidCount = static_cast<int64_t>(entry.pidCount);
      process.cpuSeconds = entry.cpuTotal;
      process.diskWrittenBytes = entry.diskTotal();
      process.maxFootprintBytes = static_cast<double>(entry.maxFootprintBytes);
      answers[index].processes.push_back(std::move(process));
    }
  }
  return answers;
}

}  // namespace ProcessDetailsScan
