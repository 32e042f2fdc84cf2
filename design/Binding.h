#pragma once

#include <functional>
#include <utility>

// A two-way link to a value that the caller owns: a component reads it through
// `get` and changes it through `set`, and never keeps a copy of its own. A
// component that takes an optional Binding treats an absent one as "this input
// is not offered".
template <typename T>
struct Binding {
  std::function<T()> get;
  std::function<void(T)> set;

  // A binding to a variable that outlives it.
  static Binding to(T& variable) {
    return {[&variable] { return variable; }, [&variable](T value) { variable = std::move(value); }};
  }
};
