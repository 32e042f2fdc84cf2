#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A fixed-capacity history: it keeps the newest values up to its capacity and
// drops the oldest one for each new value once it is full. A plain value: a
// copy copies the elements.
//
// Until the buffer is full, `storage` is in arrival order and `head` is 0;
// once full, `head` is the index of the oldest element, which the next append
// overwrites in place (no allocation, nothing moved).
template <class T>
class RingBuffer {
 public:
  // An empty buffer; the capacity must be at least 1. Room for all elements
  // is reserved at once.
  explicit RingBuffer(int64_t capacity) : capacity_(capacity) {
    assert(capacity >= 1 && "a ring buffer holds at least one element");
    capacity_ = std::max<int64_t>(capacity_, 1);
    storage_.reserve(static_cast<size_t>(capacity_));
  }

  // Adds one element as the newest.
  void append(T element) {
    if (count() < capacity_) {
      storage_.push_back(std::move(element));
      return;
    }
    storage_[static_cast<size_t>(head_)] = std::move(element);
    head_ = (head_ + 1) % capacity_;
  }

  // All elements, oldest first.
  std::vector<T> elements() const {
    std::vector<T> ordered;
    ordered.reserve(storage_.size());
    ordered.insert(ordered.end(), storage_.begin() + head_, storage_.end());
    ordered.insert(ordered.end(), storage_.begin(), storage_.begin() + head_);
    return ordered;
  }

  // The newest element, or none when the buffer is empty.
  std::optional<T> last() const {
    if (storage_.empty()) {
      return std::nullopt;
    }
    const int64_t held = count();
    return storage_[static_cast<size_t>((head_ + held - 1) % held)];
  }

  int64_t count() const { return static_cast<int64_t>(storage_.size()); }
  bool isEmpty() const { return storage_.empty(); }
  int64_t capacity() const { return capacity_; }
  // Index in `storage` of the oldest element once the buffer is full, else 0.
  int64_t head() const { return head_; }
  const std::vector<T>& storage() const { return storage_; }

  // Empties the buffer; the reserved room stays.
  void removeAll() {
    storage_.clear();
    head_ = 0;
  }

  // Keeps the elements for which the predicate holds, oldest first (the
  // predicate sees them in that order). The capacity stays, so the buffer
  // fills up again before anything is overwritten.
  template <class Predicate>
  void keep(Predicate&& predicate) {
    std::rotate(storage_.begin(), storage_.begin() + head_, storage_.end());
    head_ = 0;
    size_t kept = 0;
    for (size_t index = 0; index < storage_.size(); ++index) {
      if (predicate(std::as_const(storage_[index]))) {
        if (kept != index) {
          storage_[kept] = std::move(storage_[index]);
        }
        ++kept;
      }
    }
    storage_.erase(storage_.begin() + static_cast<std::ptrdiff_t>(kept), storage_.end());
  }

  // Equal capacities and equal elements read oldest first; where the head
  // stands does not matter.
  friend bool operator==(const RingBuffer& a, const RingBuffer& b) {
    return a.capacity_ == b.capacity_ && a.elements() == b.elements();
  }

 private:
  int64_t capacity_;
  std::vector<T> storage_;
  int64_t head_ = 0;
};
