#pragma once

#include <QString>

#include <optional>

// One installed coding agent as the agent buttons and the settings' agent
// picker show it.
struct AgentChoice {
  // The agent's identifier, handed back when it is chosen.
  QString id;
  // The name people read.
  QString name;
  // The agent application's icon: the `Icon=` value of its desktop entry (a
  // theme icon name or a file path); absent when it has none.
  std::optional<QString> icon;

  // Icons compare as references: both absent, or both present and equal.
  friend bool operator==(const AgentChoice&, const AgentChoice&) = default;
};
