#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/findings/FindingsData.h"

// Joins the findings data of a period read in parts, each part a run of
// seconds read on any of several connections, finishing in any order. A part
// goes into the joined data as soon as every part before it is in, and its
// own lists are freed then, so that the parts waiting for an earlier one are
// all that is held beside the joined data: never every part and a joined copy
// of them. The joined lists get room for the whole period ahead, projected
// from the minutes the parts joined so far hold, so they are rarely moved.
//
// The joined data keep the frame's apps and devices (those of the snapshot
// the caller reads in). A part whose apps do not begin with the frame's, or
// whose rows or blockers name an app beyond them (read in a snapshot where the
// groups changed), is dropped: the parts after it wait until the caller gives
// it again, read in its own snapshot.
//
// Safe to give parts from several threads at once.
class FindingsDataJoin {
 public:
  // `frame` holds the apps and devices and no sample; `parts` are the runs
  // after < ts <= through of the parts in order, ascending and disjoint.
  FindingsDataJoin(FindingsData frame, std::vector<std::pair<int64_t, int64_t>> parts);
  FindingsDataJoin(const FindingsDataJoin&) = delete;
  FindingsDataJoin& operator=(const FindingsDataJoin&) = delete;

  // Takes part `index`, read over its run, and joins what it can. Never
  // throws: an error while joining (memory) is kept, stops the joining and
  // is thrown by take().
  void add(size_t index, FindingsData&& part);

  // The parts neither joined nor waiting, in order: those never given and
  // those dropped (above).
  std::vector<size_t> missing() const;

  // The joined data. Throws the error kept by add(), or std::logic_error when
  // a part is missing.
  FindingsData take();

 private:
  // Joins the waiting parts that follow the joined ones; the lock is held.
  void joinWaiting();
  // Room for the joined lists to take `part`, read through `through`,
  // projected over the period.
  void makeRoomFor(const FindingsData& part, int64_t through);

  mutable std::mutex mutex_;
  FindingsData data_;
  std::vector<std::pair<int64_t, int64_t>> parts_;
  // Read, not joined yet, by part.
  std::vector<std::optional<FindingsData>> waiting_;
  size_t joined_ = 0;
  // The timestamps of the first sample joined and of the first with a pid.
  std::optional<int64_t> firstSample_;
  std::optional<int64_t> firstWithProcesses_;
  std::exception_ptr error_;
};
