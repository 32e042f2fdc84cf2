#pragma once

#include <cstddef>
#include <vector>

#include "core/storage/SpanTotals.h"

// The distinct processes (pid and name) of one app group. Keys are kept in
// one flat list: added ones are appended and sorted in with the others in
// batches, so adding a key allocates nothing of its own and joining two sets
// costs one sort of the batch now and then. Repeats are allowed while a
// batch is open; size() and equality count each process once. A set that is
// kept and read often is best compacted first.
class ProcessSet {
 public:
  void insert(const ProcessKey& key);
  // Adds every process of `other`.
  void insert(const ProcessSet& other);
  // Sorts the open batch in and drops repeats.
  void compact();

  size_t size() const;

  friend bool operator==(const ProcessSet& a, const ProcessSet& b);

 private:
  // Sorts the batch in once it is as long as the sorted part (and not tiny),
  // so that every key is sorted in a logarithmic number of times.
  void compactWhenDue();

  std::vector<ProcessKey> keys_;
  // keys_[0, sorted_) are sorted and distinct; the rest is the open batch.
  size_t sorted_ = 0;
};
