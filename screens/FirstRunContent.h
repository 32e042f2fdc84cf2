#pragma once

#include <optional>
#include <string>

// What the first-run window shows besides its fixed texts, built by the
// host from the collector control each time it draws.
struct FirstRunContent {
  // A collector that the developer script installed is present.
  bool replacesScriptCollector = false;
  // Why recording cannot start from where the app is.
  std::optional<std::string> locationProblem;
  // The running operation's title ("Starting…").
  std::optional<std::string> activity;
  // The collector control's last error.
  std::optional<std::string> error;

  // Neither a location problem nor a running operation stands in the way.
  bool canStart() const { return !locationProblem && !activity; }

  friend bool operator==(const FirstRunContent&, const FirstRunContent&) = default;
};
