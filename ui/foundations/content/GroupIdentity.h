#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sampling/ProcessGroup.h"
#include "ui/foundations/content/ConsumerRow.h"

// How an app group presents itself in any list of apps (Consumers, the
// timeline's moment): its shown name, kind, subtitle and symbol, and row ids
// made unique. Pure functions; names from outside pass through DisplayText.
namespace GroupIdentity {

// Names longer than this many characters are cut.
inline constexpr int64_t nameLimit = 256;

// How one app group presents itself, whatever the metric.
struct Identity {
  ConsumerRow::Kind kind = ConsumerRow::Kind::app;
  std::string name;
  std::string subtitle;
  std::string symbol;
  std::optional<std::string> explanation;

  friend bool operator==(const Identity&, const Identity&) = default;
};

Identity identity(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner,
                  int64_t processCount);
// The simulator service itself.
bool isSimulatorService(std::string_view name);
// Simulator devices and the simulator service.
bool isSimulator(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner);
// A name from outside as a list shows it.
std::string displayable(std::string_view name);
// Makes the ids of a list unique: a repeated id gets "#2", "#3", … (the
// first number no id of the list uses yet); its first occurrence keeps it.
void makeUnique(std::vector<std::string>& ids);
// The same for the rows of a list (anything with an `id` text).
template <typename Row>
void makeIDsUnique(std::vector<Row>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const Row& row : rows) {
    ids.push_back(row.id);
  }
  makeUnique(ids);
  for (size_t index = 0; index < rows.size(); ++index) {
    rows[index].id = std::move(ids[index]);
  }
}

}  // namespace GroupIdentity
