#include "core/findings/FindingsDataJoin.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "base/MemoryAdvice.h"

namespace {

// Room for `needed` items in all; where the list has to move, for
// `needed` times `scale` (the share of the period still to come, with an
// eighth to spare), the items so far moved over. Growing by the vector's own
// rule would double the room of the lists that hold most of the data.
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

}  // namespace

FindingsDataJoin::FindingsDataJoin(FindingsData frame, std::vector<std::pair<int64_t, int64_t>> parts)
    : data_(std::move(frame)), parts_(std::move(parts)), waiting_(parts_.size()) {
  for (const auto& [after, through] : parts_) {
    totalSeconds_ += through - after;
  }
}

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
      const int64_t seconds = parts_[joined_].second - parts_[joined_].first;
      makeRoomFor(part, seconds);
      try {
        data_.appendLater(std::move(part));
      } catch (const std::invalid_argument&) {
        // Rows of an app the frame lacks: checked before anything changed.
        waiting_[joined_].reset();
        return;
      }
      // The part's lists go now, not with the last part.
      waiting_[joined_].reset();
      joinedSeconds_ += seconds;
      ++joined_;
    }
  } catch (...) {
    error_ = std::current_exception();
    waiting_.assign(waiting_.size(), std::nullopt);
  }
}

void FindingsDataJoin::makeRoomFor(const FindingsData& part, int64_t seconds) {
  const int64_t covered = joinedSeconds_ + seconds;
  const double scale =
      covered > 0 ? static_cast<double>(totalSeconds_) / static_cast<double>(covered) * 9.0 / 8.0 : 1.0;
  roomFor(data_.samples, data_.samples.size() + part.samples.size(), scale);
  roomFor(data_.rowStart, data_.rowStart.size() + part.samples.size(), scale);
  roomFor(data_.blockerStart, data_.blockerStart.size() + part.samples.size(), scale);
  roomFor(data_.reportStart, data_.reportStart.size() + part.samples.size(), scale);
  roomFor(data_.rows, data_.rows.size() + part.rows.size(), scale);
  roomFor(data_.processStart, data_.processStart.size() + part.rows.size(), scale);
  roomFor(data_.processIDs, data_.processIDs.size() + part.processIDs.size(), scale);
  roomFor(data_.blockers, data_.blockers.size() + part.blockers.size(), scale);
  roomFor(data_.reports, data_.reports.size() + part.reports.size(), scale);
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
