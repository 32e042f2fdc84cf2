#pragma once

#include <optional>
#include <string>

// One line of the "needs attention" list, identified by `id`: "finding:" + the
// finding's id, or "blocker:" + the group's name, "|" and the blocker kind.
struct AttentionItem {
  std::string id;
  std::string symbol;
  std::string title;
  // A figure at the end of the line.
  std::optional<std::string> value;
  // The finding that the line opens; none for lines that are no finding.
  std::optional<std::string> findingID;

  friend bool operator==(const AttentionItem&, const AttentionItem&) = default;
};
