#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reader/BatteryUsage.h"
#include "core/reader/UsageReport.h"
#include "core/sampling/ProcessGroup.h"
#include "ui/features/consumers/ConsumerMetric.h"
#include "ui/features/consumers/ConsumerPeriod.h"
#include "ui/foundations/content/ConsumerRow.h"
#include "ui/features/consumers/ConsumerScope.h"
#include "ui/features/consumers/ConsumersContent.h"
#include "ui/foundations/content/GroupIdentity.h"

// Builds the Consumers list from a usage report (CPU, GPU, energy, memory,
// disk) or from the battery drain attribution (battery): rows with bars and
// processes, columns, the sentence above, scope chips, notes and the line
// shown when nothing is listed. Pure functions; names from outside pass
// through DisplayText.
namespace ConsumersPresentation {

inline constexpr size_t rowLimit = 25;
inline constexpr size_t processLimit = 5;

// A group's name, kind, subtitle and symbol, and unique row ids, as the other
// lists show them too.
using GroupIdentity::Identity;
using GroupIdentity::identity;
using GroupIdentity::isSimulator;
using GroupIdentity::isSimulatorService;
using GroupIdentity::makeIDsUnique;
using GroupIdentity::makeUnique;

// The whole list; `battery` is read only for the battery metric.
ConsumersContent content(const UsageReport& report, ConsumerScope scope, ConsumerMetric metric,
                         ConsumerPeriod period, const std::optional<BatteryUsage>& battery, bool isOnBattery);

// One group as a row: `index` is its place in the list, `reference` the
// leader's value (the bar's full length); `peakScale` is the memory peak
// column's unit.
ConsumerRow row(const GroupTotal& group, size_t index, ConsumerMetric metric, const ConsumerScale& scale,
                const UsageReport& report, const std::optional<ConsumerScale>& peakScale, double reference);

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
