#pragma once

#include <functional>
#include <utility>

// A stored value that tells its observers when it changes, and only then: a
// write of a value equal to the stored one (by the type's ==, so two absent
// optionals are equal) is silent. A model keeps one per observed field and
// passes the emit of that field's change signal:
//
//   ObservedValue<std::optional<LiveFrame>> latest_{[this] { emit latestChanged(); }};
//
// Main thread only, like the models that hold it.
template <typename T>
class ObservedValue {
 public:
  explicit ObservedValue(std::function<void()> notify, T initial = T{})
      : value_(std::move(initial)), notify_(std::move(notify)) {}
  ObservedValue(const ObservedValue&) = delete;
  ObservedValue& operator=(const ObservedValue&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }

  // Stores `value`; notifies and returns true when it differs from the
  // stored one.
  bool set(T value) {
    if (value == value_) {
      return false;
    }
    value_ = std::move(value);
    notify_();
    return true;
  }

  // Changes the value in place and always notifies: for edits that are
  // changes by their nature (a count going up, an append to a history).
  template <typename Edit>
  void edit(Edit&& change) {
    std::forward<Edit>(change)(value_);
    notify_();
  }

 private:
  T value_;
  std::function<void()> notify_;
};
