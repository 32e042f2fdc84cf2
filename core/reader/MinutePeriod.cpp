#include "core/reader/MinutePeriod.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/reader/SideBySide.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/storage/Statement.h"

namespace MinutePeriod {

namespace {

constexpr int64_t hourSeconds = 3600;

// For t >= 0, which every period's ts is.
int64_t floorToHour(int64_t t) { return t - t % hourSeconds; }

std::optional<int64_t> firstValue(Connection& connection, const char* sql, std::optional<int64_t> argument) {
  Statement statement = connection.prepare(sql);
  if (argument) {
    statement.bindInt64(*argument, 1);
  }
  if (!statement.step() || statement.isNull(0)) {
    return std::nullopt;
  }
  return statement.int64(0);
}

// One piece of the period: a whole hour, or the part of one at an end.
struct Piece {
  int64_t after = 0;
  int64_t through = 0;
  // A whole hour that can no longer change.
  bool keepable = false;
  std::shared_ptr<const MinuteStretch> totals;
};

// Joins neighbouring pieces that are neither kept nor taken from the cache,
// up to `longest` seconds each (so that they can still be read in parallel):
// appending fewer, longer stretches costs less.
std::vector<Piece> joinUnkept(std::vector<Piece> pieces, int64_t longest) {
  std::vector<Piece> joined;
  for (Piece& piece : pieces) {
    const bool unkept = !piece.keepable && !piece.totals;
    if (unkept && !joined.empty()) {
      Piece& last = joined.back();
      if (!last.keepable && !last.totals && last.through == piece.after &&
          piece.through - last.after <= std::max(longest, hourSeconds)) {
        last.through = piece.through;
        continue;
      }
    }
    joined.push_back(std::move(piece));
  }
  return joined;
}

// The pieces to read, in ts order, split into `parts` runs of about equal
// length; each run is read as consecutive stretches, one scan per gap-free part.
std::vector<std::function<void(Connection&)>> readingTasks(std::vector<Piece*>& missing, size_t parts,
                                                           std::vector<std::vector<MinuteStretch>>& results) {
  std::vector<std::function<void(Connection&)>> tasks;
  results.assign(parts, {});
  std::vector<std::vector<Piece*>> groups(parts);
  for (size_t index = 0; index < missing.size(); ++index) {
    groups[index * parts / missing.size()].push_back(missing[index]);
  }
  for (size_t part = 0; part < parts; ++part) {
    for (const Piece* piece : groups[part]) {
      results[part].emplace_back(piece->after, piece->through);
    }
    tasks.push_back([&stretches = results[part]](Connection& connection) {
      // Consecutive stretches are read in one scan; a gap starts another.
      size_t begin = 0;
      while (begin < stretches.size()) {
        size_t end = begin + 1;
        while (end < stretches.size() && stretches[end].after == stretches[end - 1].through) {
          ++end;
        }
        std::vector<MinuteStretch> run(std::make_move_iterator(stretches.begin() + static_cast<std::ptrdiff_t>(begin)),
                                       std::make_move_iterator(stretches.begin() + static_cast<std::ptrdiff_t>(end)));
        MinuteStretchScan::fill(connection, run);
        std::move(run.begin(), run.end(), stretches.begin() + static_cast<std::ptrdiff_t>(begin));
        begin = end;
      }
    });
  }
  return tasks;
}

constexpr int64_t daySeconds = 24 * hourSeconds;

// The end of the whole day that starts at pieces[index]: index + 24 when that
// piece starts a day (in UTC seconds) and it and the next 23 are its hours,
// each kept; else index.
size_t wholeDayEnd(const std::vector<Piece>& pieces, size_t index) {
  const int64_t start = pieces[index].after;
  if (start % daySeconds != 0 || pieces.size() - index < 24) {
    return index;
  }
  for (size_t hour = 0; hour < 24; ++hour) {
    const Piece& piece = pieces[index + hour];
    const int64_t after = start + static_cast<int64_t>(hour) * hourSeconds;
    if (!piece.keepable || piece.after != after || piece.through != after + hourSeconds) {
      return index;
    }
  }
  return index + 24;
}

// Hours appended in order into one stretch, which then appends as they would.
std::shared_ptr<const MinuteStretch> mergedDay(const std::vector<Piece>& pieces, size_t begin, size_t end) {
  auto day = std::make_shared<MinuteStretch>(pieces[begin].after, pieces[end - 1].through);
  bool batterySeen = false;
  for (size_t index = begin; index < end; ++index) {
    const MinuteStretch& hour = *pieces[index].totals;
    if (!batterySeen && hour.totals.system.firstBatteryPercent) {
      day->firstReadingOnBattery = hour.firstReadingOnBattery;
      batterySeen = true;
    }
    hour.appendTo(day->totals);
  }
  day->finish();
  return day;
}

}  // namespace

MinuteTotals read(Connection& connection, const Setup& setup, int64_t since, int64_t until,
                  std::optional<double> lastBatteryPercent, const std::unordered_set<int64_t>& nonUserGroupIDs) {
  MinuteTotals running(true, lastBatteryPercent, nonUserGroupIDs);
  // Only the stretch from the period's first to its last sample holds rows.
  const std::optional<int64_t> first = firstValue(connection, "SELECT min(ts) FROM sample WHERE ts > ?1", since);
  const std::optional<int64_t> newest = firstValue(connection, "SELECT max(ts) FROM sample", std::nullopt);
  if (!first || *first > until || !newest) {
    return running;
  }
  // Starting at the first sample's hour lets that hour be a whole one.
  const int64_t from = std::max(since, floorToHour(*first - 1));
  const int64_t through = std::min(until, *newest);
  const SnapshotWorkers::State state = SnapshotWorkers::read(connection, setup.file);

  std::vector<Piece> pieces;
  for (int64_t after = from; after < through;) {
    const int64_t hourEnd = floorToHour(after) + hourSeconds;
    const int64_t end = std::min(hourEnd, through);
    // Complete once a sample exists after the hour's end.
    const bool whole = after == hourEnd - hourSeconds && end == hourEnd;
    pieces.push_back(Piece{after, end, whole && setup.cache != nullptr && *newest > hourEnd, nullptr});
    after = end;
  }
  // Only the newest hours that fit into the cache are kept: older ones would
  // push out the newer ones a refresh asks for again.
  size_t keepable = 0;
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->keepable && ++keepable > setup.cache->capacity()) {
      piece->keepable = false;
    }
  }
  int64_t missingSeconds = 0;
  for (Piece& piece : pieces) {
    if (piece.keepable) {
      piece.totals = setup.cache->find(state, piece.after);
    }
    if (!piece.totals) {
      missingSeconds += piece.through - piece.after;
    }
  }
  const size_t taskCount = SnapshotWorkers::tasksFor(setup.connections);
  pieces = joinUnkept(std::move(pieces), missingSeconds / static_cast<int64_t>(taskCount));
  std::vector<Piece*> missing;
  for (Piece& piece : pieces) {
    if (!piece.totals) {
      missing.push_back(&piece);
    }
  }

  if (!missing.empty()) {
    const size_t parts = missingSeconds >= parallelFromHours * hourSeconds ? std::min(missing.size(), taskCount) : 1;
    std::vector<std::vector<MinuteStretch>> results;
    const auto tasks = readingTasks(missing, parts, results);
    SnapshotWorkers::run(connection, state, setup.path, setup.mode, setup.connections, tasks);
    size_t next = 0;
    for (std::vector<MinuteStretch>& part : results) {
      for (MinuteStretch& stretch : part) {
        Piece& piece = *missing[next++];
        stretch.finish();
        piece.totals = std::make_shared<const MinuteStretch>(std::move(stretch));
        if (piece.keepable) {
          setup.cache->store(state, piece.after, piece.totals);
        }
      }
    }
  }
  // Whole days are taken from the cache or merged from their hours, the
  // days side by side (each one's hours in order), and kept.
  struct Day {
    size_t begin = 0;
    size_t end = 0;
    std::shared_ptr<const MinuteStretch> totals;
    bool merged = false;
  };
  std::vector<Day> days;
  for (size_t index = 0; index < pieces.size();) {
    const size_t end = wholeDayEnd(pieces, index);
    if (end == index) {
      ++index;
      continue;
    }
    days.push_back(Day{index, end, setup.cache->findDay(state, pieces[index].after), false});
    index = end;
  }
  std::vector<std::function<void()>> merges;
  for (Day& day : days) {
    if (!day.totals) {
      merges.emplace_back([&pieces, &day] {
        day.totals = mergedDay(pieces, day.begin, day.end);
        day.merged = true;
      });
    }
  }
  SideBySide::run(setup.connections, merges);
  size_t nextDay = 0;
  for (size_t index = 0; index < pieces.size();) {
    if (nextDay < days.size() && days[nextDay].begin == index) {
      const Day& day = days[nextDay++];
      if (day.merged) {
        setup.cache->storeDay(state, pieces[index].after, day.totals);
      }
      day.totals->appendTo(running);
      index = day.end;
      continue;
    }
    pieces[index++].totals->appendTo(running);
  }
  return running;
}

}  // namespace MinutePeriod
