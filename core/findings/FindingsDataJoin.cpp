#include "core/findings/FindingsDataJoin.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "base/MemoryAdvice.h"

namespace {

// A sample holds the minute before its timestamp.
constexpr int64_t sampleSeconds = 60;

// Room for `needed` items in all; where the list has to move, for
// `needed` times `scale` (the period's projection, below) and the items so
// far moved over. Growing by the vector's own rule would double the room of
// the lists that hold most of the data.
template <typename Item>
void roomFor(std::vector<Item>& items, size_t needed, double scale) {
  if (items.capacity() >= needed) {
    return;
  }
  std::vector<Item> room;
  room.reserve(std::max(needed, static_cast<size_t>(static_cast<double>(needed) * scale)));
  MemoryAdvice::preferLargePagesForReserved(room);
  room.insert(room.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  items = std::move(room);
}

// The timestamp of the first sample with a pid, if any.
std::optional<int64_t> firstWithProcesses(const FindingsData& data) {
  for (size_t row = 0; row + 1 < data.processStart.size(); ++row) {
    if (data.processStart[row + 1] > data.processStart[row]) {
      const auto after = std::upper_bound(data.rowStart.begin(), data.rowStart.end(), row);
      return data.samples[static_cast<size_t>(after - data.rowStart.begin()) - 1].timestamp;
    }
  }
  return std::nullopt;
}

}  // namespace

FindingsDataJoin::FindingsDataJoin(FindingsData frame, std::vector<std::pair<int64_t, int64_t>> parts)
    : data_(std::move(frame)), parts_(std::move(parts)), waiting_(parts_.size()) {}

void FindingsDataJoin::add(size_t index, FindingsData&& part) {
  const std::lock_guard lock(mutex_);
  if (error_ || index < joined_ || index >= parts_.size()) {
    return;
  }
  const std::vector<ProcessGroup>& apps = data_.apps;
  if (part.apps.size() < apps.size() || !std::equal(apps.begin(), apps.end(), part.apps.begin())) {
    return;
  }
  waiting_[index] = std::move(part);
  joinWaiting();
}

void FindingsDataJoin::joinWaiting() {
  try {
    while (joined_ < parts_.size() && waiting_[joined_]) {
      FindingsData& part = *waiting_[joined_];
      makeRoomFor(part, parts_[joined_].second);
      try {
        data_.appendLater(std::move(part));
      } catch (const std::invalid_argument&) {
        // Rows of an app the frame lacks: checked before anything changed.
        waiting_[joined_].reset();
        return;
      }
      // The part's lists go now, not with the last part.
      waiting_[joined_].reset();
      ++joined_;
    }
  } catch (...) {
    error_ = std::current_exception();
    waiting_.assign(waiting_.size(), std::nullopt);
  }
}

void FindingsDataJoin::makeRoomFor(const FindingsData& part, int64_t through) {
  if (!firstSample_ && !part.samples.empty()) {
    firstSample_ = part.samples.front().timestamp;
  }
  if (!firstWithProcesses_) {
    firstWithProcesses_ = firstWithProcesses(part);
  }
  // The lists grow with the minutes recorded, not with the period's seconds:
  // a period that starts before the first sample, or whose pids are read only
  // from some time on (the reduced form before it), would be projected far
  // short, and each move holds the old list beside the new room (the rows
  // alone are tens of megabytes). So each list is projected from the minutes
  // since its first item over those to the period's end, with an eighth to
  // spare, and moves about once.
  const int64_t end = parts_.back().second;
  const auto scale = [through, end](const std::optional<int64_t>& first) {
    if (!first) {
      return 1.0;
    }
    const double covered = static_cast<double>(through - *first + sampleSeconds);
    return static_cast<double>(end - *first + sampleSeconds) / covered * 9.0 / 8.0;
  };
  const double samples = scale(firstSample_);
  roomFor(data_.samples, data_.samples.size() + part.samples.size(), samples);
  roomFor(data_.rowStart, data_.rowStart.size() + part.samples.size(), samples);
  roomFor(data_.blockerStart, data_.blockerStart.size() + part.samples.size(), samples);
  roomFor(data_.reportStart, data_.reportStart.size() + part.samples.size(), samples);
  roomFor(data_.rows, data_.rows.size() + part.rows.size(), samples);
  roomFor(data_.processStart, data_.processStart.size() + part.rows.size(), samples);
  roomFor(data_.processIDs, data_.processIDs.size() + part.processIDs.size(), scale(firstWithProcesses_));
  roomFor(data_.blockers, data_.blockers.size() + part.blockers.size(), samples);
  roomFor(data_.reports, data_.reports.size() + part.reports.size(), samples);
}

std::vector<size_t> FindingsDataJoin::missing() const {
  const std::lock_guard lock(mutex_);
  std::vector<size_t> indices;
  for (size_t index = joined_; index < parts_.size(); ++index) {
    if (!waiting_[index]) {
      indices.push_back(index);
    }
  }
  return indices;
}

FindingsData FindingsDataJoin::take() {
  const std::lock_guard lock(mutex_);
  if (error_) {
    std::rethrow_exception(error_);
  }
  if (joined_ < parts_.size()) {
    throw std::logic_error("the findings data of a part are missing");
  }
  return std::move(data_);
}
