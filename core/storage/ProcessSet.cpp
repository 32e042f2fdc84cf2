/*
 * Keeps a process set as one vector whose front part, up to sorted_, is sorted and distinct,
 * followed by an unsorted batch of appended keys. Single inserts and most joins only append, and
 * compactWhenDue merges the batch into the front once it is due. Joining two fully compacted sets
 * instead takes one set_union pass. size and equality read a deduplicated copy while a batch is
 * open, so the set itself is left unchanged.
 */
#include "core/storage/ProcessSet.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// A function object, so that sorting inlines the comparison.
struct Before {
  bool operator()(const ProcessKey& a, const ProcessKey& b) const {
    // Orders by pid first, then nameID, so every key of one pid sits together.
    return a.pid != b.pid ? a.pid < b.pid : a.nameID < b.nameID;
  }
};
constexpr Before before;

// The shortest batch that is sorted in.
constexpr size_t smallestBatch = 256;

std::vector<ProcessKey> distinctKeys(std::vector<ProcessKey> keys) {
  std::sort(keys.begin(), keys.end(), before);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace

void ProcessSet::insert(const ProcessKey& key) {
  keys_.push_back(key);
  compactWhenDue();
}

void ProcessSet::insert(const ProcessSet& other) {
  // An empty set takes a copy of other, including any open batch of other.
  if (keys_.empty()) {
    *this = other;
    return;
  }
  // With both inputs sorted and distinct, set_union keeps one copy of a key found in both, so the
  // result is compact as a whole.
  if (sorted_ == keys_.size() && other.sorted_ == other.keys_.size()) {
    // Two compact sets join in one pass.
    std::vector<ProcessKey> joined;
    joined.reserve(keys_.size() + other.keys_.size());
    std::set_union(keys_.begin(), keys_.end(), other.keys_.begin(), other.keys_.end(), std::back_inserter(joined),
                   before);
    keys_ = std::move(joined);
    sorted_ = keys_.size();
    return;
  }
  keys_.insert(keys_.end(), other.keys_.begin(), other.keys_.end());
  compactWhenDue();
}

void ProcessSet::compactWhenDue() {
  // For example, with 1000 sorted keys the batch is merged at 1000 keys, while with 10 sorted keys
  // it waits for 256.
  if (keys_.size() - sorted_ >= std::max(sorted_, smallestBatch)) {
    compact();
  }
}

void ProcessSet::compact() {
  if (sorted_ == keys_.size()) {
    return;
  }
  const auto middle = keys_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  // A batch of one compact set is in order already.
  if (!std::is_sorted(middle, keys_.end(), before)) {
    std::sort(middle, keys_.end(), before);
  }
  // After the merge, equal keys are next to each other, which is what std::unique needs to drop
  // them.
  std::inplace_merge(keys_.begin(), middle, keys_.end(), before);
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  sorted_ = keys_.size();
}

size_t ProcessSet::size() const {
  // An open batch is counted on a sorted, deduplicated copy, which costs a sort on every call.
  return sorted_ == keys_.size() ? keys_.size() : distinctKeys(keys_).size();
}

bool operator==(const ProcessSet& a, const ProcessSet& b) {
  if (a.sorted_ == a.keys_.size() && b.sorted_ == b.keys_.size()) {
    return a.keys_ == b.keys_;
  }
  return distinctKeys(a.keys_) == distinctKeys(b.keys_);
}
