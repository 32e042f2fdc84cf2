#pragma once

#include <optional>
#include <string>

// A notice that a screen shows in place of its content: while the database is
// read, when it holds nothing or cannot be read, when nothing is recording.
struct StateMessage {
  std::string title;
  // One or more sentences under the title; may be empty.
  std::string message;
  // The symbol drawn beside the title.
  std::string systemImage;
  std::optional<std::string> command;

  friend bool operator==(const StateMessage&, const StateMessage&) = default;
};
