#include "core/findings/IdAdoption.h"

#include <algorithm>
#include <limits>
#include <set>

#include "base/Numeric.h"
#include "core/findings/FindingID.h"
#include "core/storage/RetentionPolicy.h"

namespace IdAdoption {

namespace {

constexpr int64_t hour = 3600;

// Hourly rows are kept until their local day ended the retention's days
// ago: two days more than that cover every offset of a local day.
constexpr int64_t hoursKeptSeconds = RetentionPolicy::standard.hourlySeconds + 2 * 86400;

// The rule of a finding the look-back may anchor before its period.
std::optional<FindingRule> lookedBackRule(const FindingReference& finding) {
  const std::optional<FindingRule> rule = parseFindingRule(finding.rule);
  if (!rule) {
    return std::nullopt;
  }
  const bool app = finding.subject.kind == FindingSubject::Kind::app;
  switch (*rule) {
    case FindingRule::sleepPrevented:
      return app ? rule : std::nullopt;
    case FindingRule::awakeUnattended:
    case FindingRule::memoryGrowth:
      // An app's memory growth is anchored on the hour it began to grow in,
      // inside its period: only the machine's pressure is looked back.
      return app ? std::nullopt : rule;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<int64_t> anchorHour(const FindingReference& finding) {
  const std::optional<FindingRule> rule = lookedBackRule(finding);
  if (!rule) {
    return std::nullopt;
  }
  // The hours that start before the period start.
  const int64_t latest = Numeric::saturatingMultiply(
      Numeric::floorDiv(Numeric::saturatingSubtract(finding.periodStart, 1), hour), hour);
  const int64_t earliest = Numeric::saturatingSubtract(latest, hoursKeptSeconds);
  return FindingID::latestAnchor(*rule, finding.subject, {finding.id}, earliest, latest, hour);
}

std::optional<std::string> adoptedID(const FindingReference& finding, const std::vector<StoredID>& stored) {
  const bool ownStored =
      std::any_of(stored.begin(), stored.end(), [&](const StoredID& record) { return record.id == finding.id; });
  if (stored.empty() || ownStored) {
    return std::nullopt;
  }
  const std::optional<int64_t> anchored = anchorHour(finding);
  if (!anchored) {
    return std::nullopt;
  }
  const int64_t from = Numeric::saturatingSubtract(*anchored, hour);
  // A stored id's anchor lies before the finding's period, and never after
  // the period start stored with its record.
  std::vector<std::string> ids;
  int64_t through = std::numeric_limits<int64_t>::min();
  for (const StoredID& record : stored) {
    if (record.periodStart >= from) {
      ids.push_back(record.id);
      through = std::max(through, record.periodStart);
    }
  }
  through = std::min(through, Numeric::saturatingSubtract(finding.periodStart, 1));
  if (ids.empty() || through < from) {
    return std::nullopt;
  }
  const std::optional<int64_t> anchor =
      FindingID::latestAnchor(*parseFindingRule(finding.rule), finding.subject, ids, from, through);
  if (!anchor) {
    return std::nullopt;
  }
  return FindingID::derive(*parseFindingRule(finding.rule), finding.subject, *anchor);
}

std::map<std::string, std::string> rename(std::vector<Finding>& findings,
                                          const std::map<std::string, std::string>& adopted) {
  std::set<std::string> taken;
  for (const Finding& finding : findings) {
    taken.insert(finding.id);
  }
  std::map<std::string, std::string> given;
  for (Finding& finding : findings) {
    const auto found = adopted.find(finding.id);
    if (found != adopted.end() && !taken.contains(found->second)) {
      given.emplace(finding.id, found->second);
      taken.insert(found->second);
      finding.id = found->second;
    }
  }
  for (Finding& finding : findings) {
    for (std::string& link : finding.relatedFindings) {
      if (const auto found = given.find(link); found != given.end()) {
        link = found->second;
      }
    }
  }
  return given;
}

}  // namespace IdAdoption
