#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/BatteryUsage.h"
#include "core/reader/UsageReport.h"
#include "core/sampling/ProcessGroup.h"
#include "ui/consumers/ConsumerMetric.h"
#include "ui/consumers/ConsumerPeriod.h"
#include "ui/consumers/ConsumerRow.h"
#include "ui/consumers/ConsumerScope.h"
#include "ui/consumers/ConsumersContent.h"

// Builds the Consumers list from a usage report (CPU, GPU, energy, memory,
// disk) or from the battery drain attribution (battery): rows with bars and
// processes, columns, the sentence above, scope chips, notes and the line
// shown when nothing is listed. Pure functions; names from outside pass
// through DisplayText.
namespace ConsumersPresentation {

inline constexpr size_t rowLimit = 25;
inline constexpr size_t processLimit = 5;

// How one app group presents itself, whatever the metric.
struct Identity {
  ConsumerRow::Kind kind = ConsumerRow::Kind::app;
  std::string name;
  std::string subtitle;
  std::string symbol;
  std::optional<std::string> explanation;

  friend bool operator==(const Identity&, const Identity&) = default;
};

// The whole list; `battery` is read only for the battery metric.
ConsumersContent content(const UsageReport& report, ConsumerScope scope, ConsumerMetric metric,
                         ConsumerPeriod period, const std::optional<BatteryUsage>& battery, bool isOnBattery);

// One group as a row: `index` is its place in the list, `reference` the
// leader's value (the bar's full length); `peakScale` is the memory peak
// column's unit.
ConsumerRow row(const GroupTotal& group, size_t index, ConsumerMetric metric, const ConsumerScale& scale,
                const UsageReport& report, const std::optional<ConsumerScale>& peakScale, double reference);

Identity identity(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner,
                  int64_t processCount);
// Simulator devices and the simulator service.
bool isSimulator(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner);
// The scope a group falls in (never `all`).
ConsumerScope scopeOf(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner);
// The four chips, counting the given scopes.
std::vector<ConsumersContent::ScopeItem> scopeItems(const std::vector<ConsumerScope>& scopes);
// "<0.1" below a tenth, one decimal below 100, none from there on.
std::string valueText(double value, double divisor);
// The list order of two groups under the metric (larger first, then names).
bool isOrderedBefore(const GroupTotal& a, const GroupTotal& b, ConsumerMetric metric);
// The row id of a group: owner, "|", then the bundle id or the name.
std::string rowID(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner);
// A row of a group with its id and identity filled in and nothing else.
ConsumerRow identifiedRow(std::string_view name, const std::optional<std::string>& bundleID, GroupOwner owner,
                          int64_t processCount);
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

// The battery metric's list.
ConsumersContent batteryContent(const std::optional<BatteryUsage>& battery, ConsumerScope scope,
                                ConsumerPeriod period, std::string_view phrase, bool isOnBattery);
// One group's share of the battery; `total` is the energy the shares are of.
ConsumerRow batteryRow(const BatteryGroupUsage& group, const BatteryUsage& battery, double total,
                       double percentAwake, double awakeSeconds);
// "12% of battery used over 3h 20m awake today."
std::string batterySummary(const BatteryUsage& battery, ConsumerPeriod period, std::string_view phrase,
                           bool isOnBattery);
// "0", "<0.1", one decimal below 10, none from there on.
std::string percentText(double value);

}  // namespace ConsumersPresentation
