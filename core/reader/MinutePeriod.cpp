#include "core/reader/MinutePeriod.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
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

// One piece of a period: a whole hour, or the part of one at an end.
struct Piece {
  int64_t after = 0;
  int64_t through = 0;
  // A whole hour that can no longer change.
  bool keepable = false;
  std::shared_ptr<const MinuteStretch> totals;
  // The stretch read for it, when it is read: an index into the reads.
  std::optional<size_t> read;
};

// Joins neighbouring pieces that are neither kept nor taken from the cache
// within each block of `joinedHours` clock hours: appending fewer, longer
// stretches costs less. The blocks are fixed, whatever the number of
// connections: the sums of a stretch and the order they are appended in
// make the last bits of the totals, which must not depend on the machine's
// load.
std::vector<Piece> joinUnkept(std::vector<Piece> pieces) {
  constexpr int64_t blockSeconds = joinedHours * hourSeconds;
  std::vector<Piece> joined;
  for (Piece& piece : pieces) {
    const bool unkept = !piece.keepable && !piece.totals;
    if (unkept && !joined.empty()) {
      Piece& last = joined.back();
      if (!last.keepable && !last.totals && last.through == piece.after &&
          last.after / blockSeconds == piece.after / blockSeconds) {
        last.through = piece.through;
        continue;
      }
    }
    joined.push_back(std::move(piece));
  }
  return joined;
}

// One stretch that the pieces of the periods lack, read once for all of them.
struct StretchRead {
  int64_t after = 0;
  int64_t through = 0;
  // Kept in the cache once read: some period reads it as a whole hour.
  bool keep = false;
  std::shared_ptr<const MinuteStretch> totals;
};

// Tasks that read the rows of `stretches` (one layer: ascending and apart)
// in `parts` runs of about equal length, each run as consecutive stretches,
// one scan per gap-free part: the stretches `fed` by a caller's scan get
// only their app and blocker rows, the others all their rows.
void addReadingTasks(std::span<MinuteStretch> stretches, const std::vector<char>& fed, size_t parts,
                     std::vector<std::function<void(Connection&)>>& tasks) {
  for (size_t part = 0; part < parts; ++part) {
    const size_t first = (part * stretches.size() + parts - 1) / parts;
    const size_t last = ((part + 1) * stretches.size() + parts - 1) / parts;
    tasks.push_back([stretches, &fed, first, last](Connection& connection) {
      size_t begin = first;
      while (begin < last) {
        size_t end = begin + 1;
        while (end < last && stretches[end].after == stretches[end - 1].through && fed[end] == fed[begin]) {
          ++end;
        }
        const std::span<MinuteStretch> run = stretches.subspan(begin, end - begin);
        if (fed[begin] != 0) {
          MinuteStretchScan::addAppAndBlockerRows(connection, run);
        } else {
          MinuteStretchScan::fill(connection, run);
        }
        begin = end;
      }
    });
  }
}

// Reads every stretch of `reads` over the connections at once and finishes
// it. Stretches that overlap (a cut hour of one period inside a whole hour
// of another) go to separate layers, each a list of stretches apart. With
// `alongside`, the stretches' sample rows are read first and the caller's
// scan then feeds the process rows of those it covers.
void readStretches(Connection& connection, const Setup& setup, const SnapshotWorkers::State& state,
                   std::vector<StretchRead>& reads, const Alongside& alongside) {
  std::vector<StretchRead*> ordered;
  int64_t seconds = 0;
  for (StretchRead& read : reads) {
    ordered.push_back(&read);
    seconds += read.through - read.after;
  }
  std::sort(ordered.begin(), ordered.end(), [](const StretchRead* a, const StretchRead* b) {
    return a->after != b->after ? a->after < b->after : a->through < b->through;
  });
  std::vector<std::vector<StretchRead*>> layers;
  for (StretchRead* read : ordered) {
    const auto free = std::find_if(layers.begin(), layers.end(),
                                   [read](const auto& layer) { return layer.back()->through <= read->after; });
    if (free == layers.end()) {
      layers.push_back({read});
    } else {
      free->push_back(read);
    }
  }
  std::vector<std::vector<MinuteStretch>> stretches(layers.size());
  for (size_t layer = 0; layer < layers.size(); ++layer) {
    for (const StretchRead* read : layers[layer]) {
      stretches[layer].emplace_back(read->after, read->through);
    }
  }
  FedStretches fed(stretches);
  if (alongside) {
    for (std::vector<MinuteStretch>& layer : stretches) {
      MinuteStretchScan::startWithSamples(connection, layer);
    }
    alongside(fed);
  }
  const size_t taskCount = SnapshotWorkers::tasksFor(setup.connections);
  std::vector<std::function<void(Connection&)>> tasks;
  for (size_t layer = 0; layer < layers.size(); ++layer) {
    const size_t parts = seconds >= parallelFromHours * hourSeconds ? std::min(layers[layer].size(), taskCount) : 1;
    addReadingTasks(stretches[layer], fed.fedOf(layer), parts, tasks);
  }
  SnapshotWorkers::run(connection, state, setup.path, setup.mode, setup.connections, tasks);
  for (size_t layer = 0; layer < layers.size(); ++layer) {
    for (size_t index = 0; index < layers[layer].size(); ++index) {
      MinuteStretch& stretch = stretches[layer][index];
      stretch.finish();
      layers[layer][index]->totals = std::make_shared<const MinuteStretch>(std::move(stretch));
    }
  }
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

// The pieces of one period, each whole hour taken from the cache where it
// is kept; those the cache lacks have no totals yet.
std::vector<Piece> periodPieces(const Setup& setup, const SnapshotWorkers::State& state, int64_t from,
                                int64_t through, int64_t newest) {
  std::vector<Piece> pieces;
  for (int64_t after = from; after < through;) {
    const int64_t hourEnd = floorToHour(after) + hourSeconds;
    const int64_t end = std::min(hourEnd, through);
    // Complete once a sample exists after the hour's end.
    const bool whole = after == hourEnd - hourSeconds && end == hourEnd;
    pieces.push_back(Piece{after, end, whole && setup.cache != nullptr && newest > hourEnd, nullptr, std::nullopt});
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
  for (Piece& piece : pieces) {
    if (piece.keepable) {
      piece.totals = setup.cache->find(state, piece.after);
    }
  }
  return joinUnkept(std::move(pieces));
}

}  // namespace

FedStretches::FedStretches(std::vector<std::vector<MinuteStretch>>& layers) : layers_(layers) {
  for (const std::vector<MinuteStretch>& layer : layers_) {
    fed_.emplace_back(layer.size(), 0);
  }
}

MinuteStretchScan::ProcessFeed FedStretches::feed(int64_t after, int64_t through) {
  std::vector<std::span<MinuteStretch>> within;
  const std::lock_guard lock(mutex_);
  for (size_t layer = 0; layer < layers_.size(); ++layer) {
    std::vector<MinuteStretch>& stretches = layers_[layer];
    const auto first = std::find_if(stretches.begin(), stretches.end(),
                                    [after](const MinuteStretch& stretch) { return stretch.after >= after; });
    const auto last = std::find_if(first, stretches.end(),
                                   [through](const MinuteStretch& stretch) { return stretch.through > through; });
    for (auto stretch = first; stretch != last; ++stretch) {
      fed_[layer][static_cast<size_t>(stretch - stretches.begin())] = 1;
    }
    within.emplace_back(first, last);
  }
  return MinuteStretchScan::ProcessFeed(within);
}

int64_t FedStretches::cutAtOrBefore(int64_t ts) {
  constexpr int64_t blockSeconds = joinedHours * hourSeconds;
  return ts - ts % blockSeconds;
}

std::vector<MinuteTotals> readMany(Connection& connection, const Setup& setup, const std::vector<Period>& periods,
                                   const std::unordered_set<int64_t>& nonUserGroupIDs, const Alongside& alongside) {
  // The caller's scan runs whatever this read finds to read.
  const auto alongsideNothing = [&alongside] {
    if (alongside) {
      std::vector<std::vector<MinuteStretch>> none;
      FedStretches nothing(none);
      alongside(nothing);
    }
  };
  std::vector<MinuteTotals> totals;
  totals.reserve(periods.size());
  for (const Period& period : periods) {
    totals.emplace_back(true, period.lastBatteryPercent, nonUserGroupIDs);
  }
  const std::optional<int64_t> newest = firstValue(connection, "SELECT max(ts) FROM sample", std::nullopt);
  if (!newest) {
    alongsideNothing();
    return totals;
  }
  std::optional<SnapshotWorkers::State> state;
  // Each period's pieces; none for a period without rows.
  std::vector<std::vector<Piece>> pieces(periods.size());
  // The stretches to read, each once: by their bounds.
  std::vector<StretchRead> reads;
  std::map<std::pair<int64_t, int64_t>, size_t> readAt;
  for (size_t index = 0; index < periods.size(); ++index) {
    const Period& period = periods[index];
    // Only the stretch from the period's first to its last sample holds rows.
    const std::optional<int64_t> first =
        firstValue(connection, "SELECT min(ts) FROM sample WHERE ts > ?1", period.since);
    if (!first || *first > period.until) {
      continue;
    }
    if (!state) {
      state = SnapshotWorkers::read(connection, setup.file);
    }
    // Starting at the first sample's hour lets that hour be a whole one.
    const int64_t from = std::max(period.since, floorToHour(*first - 1));
    const int64_t through = std::min(period.until, *newest);
    pieces[index] = periodPieces(setup, *state, from, through, *newest);
    for (Piece& piece : pieces[index]) {
      if (piece.totals) {
        continue;
      }
      const auto [found, added] = readAt.try_emplace({piece.after, piece.through}, reads.size());
      if (added) {
        reads.push_back(StretchRead{piece.after, piece.through, piece.keepable, nullptr});
      }
      if (piece.keepable) {
        reads[found->second].keep = true;
      }
      piece.read = found->second;
    }
  }
  if (!state) {
    alongsideNothing();
    return totals;
  }
  if (reads.empty()) {
    alongsideNothing();
  } else {
    readStretches(connection, setup, *state, reads, alongside);
    // Kept oldest first, as the pieces come.
    for (const auto& [bounds, index] : readAt) {
      if (reads[index].keep) {
        setup.cache->store(*state, bounds.first, reads[index].totals);
      }
    }
    for (std::vector<Piece>& own : pieces) {
      for (Piece& piece : own) {
        if (piece.read) {
          piece.totals = reads[*piece.read].totals;
        }
      }
    }
  }
  // Whole days are taken from the cache or merged from their hours, once
  // for all the periods that hold them, the days side by side (each one's
  // hours in order), and kept.
  struct Day {
    const std::vector<Piece>* pieces = nullptr;
    size_t begin = 0;
    size_t end = 0;
    std::shared_ptr<const MinuteStretch> totals;
    bool merged = false;
  };
  std::map<int64_t, Day> days;
  for (const std::vector<Piece>& own : pieces) {
    for (size_t index = 0; index < own.size();) {
      const size_t end = wholeDayEnd(own, index);
      if (end == index) {
        ++index;
        continue;
      }
      const int64_t start = own[index].after;
      if (!days.contains(start)) {
        days.emplace(start, Day{&own, index, end, setup.cache->findDay(*state, start), false});
      }
      index = end;
    }
  }
  std::vector<std::function<void()>> merges;
  for (auto& [start, day] : days) {
    if (!day.totals) {
      merges.emplace_back([&day] {
        day.totals = mergedDay(*day.pieces, day.begin, day.end);
        day.merged = true;
      });
    }
  }
  SideBySide::run(setup.connections, merges);
  for (const auto& [start, day] : days) {
    if (day.merged) {
      setup.cache->storeDay(*state, start, day.totals);
    }
  }
  for (size_t period = 0; period < periods.size(); ++period) {
    const std::vector<Piece>& own = pieces[period];
    for (size_t index = 0; index < own.size();) {
      const size_t end = wholeDayEnd(own, index);
      if (end != index) {
        days.at(own[index].after).totals->appendTo(totals[period]);
        index = end;
        continue;
      }
      own[index++].totals->appendTo(totals[period]);
    }
  }
  return totals;
}

size_t keepHours(Connection& connection, const Setup& setup, int64_t since, int64_t until, size_t mostHours) {
  if (setup.cache == nullptr || since >= until || mostHours == 0) {
    return 0;
  }
  const std::optional<int64_t> newest = firstValue(connection, "SELECT max(ts) FROM sample", std::nullopt);
  const std::optional<int64_t> first = firstValue(connection, "SELECT min(ts) FROM sample WHERE ts > ?1", since);
  if (!newest || !first || *first > until) {
    return 0;
  }
  const SnapshotWorkers::State state = SnapshotWorkers::read(connection, setup.file);
  // The hours a report of the period keeps: whole, from the first sample's
  // on, each with a sample after its end.
  const int64_t firstHour = std::max(floorToHour(*first - 1), floorToHour(since + hourSeconds - 1));
  const int64_t lastHour = std::min(floorToHour(until), floorToHour(*newest - 1));
  // Only the newest hours that fit into the cache, as a report keeps them.
  const auto fitting = static_cast<int64_t>(setup.cache->capacity());
  int64_t hour = std::max(firstHour, lastHour - fitting * hourSeconds);
  std::vector<StretchRead> reads;
  for (; hour < lastHour && reads.size() < mostHours; hour += hourSeconds) {
    if (!setup.cache->find(state, hour)) {
      reads.push_back(StretchRead{hour, hour + hourSeconds, true, nullptr});
    }
  }
  if (reads.empty()) {
    return 0;
  }
  readStretches(connection, setup, state, reads, nullptr);
  for (const StretchRead& read : reads) {
    setup.cache->store(state, read.after, read.totals);
  }
  return reads.size();
}

MinuteTotals read(Connection& connection, const Setup& setup, int64_t since, int64_t until,
                  std::optional<double> lastBatteryPercent, const std::unordered_set<int64_t>& nonUserGroupIDs) {
  return std::move(readMany(connection, setup, {Period{since, until, lastBatteryPercent}}, nonUserGroupIDs).front());
}

}  // namespace MinutePeriod
