/*
 * Collapses diagnostic reports into one count per key of process name, kind, origin, simulator
 * device and coalition. It keeps each key's first and last report time and returns the counts in
 * key order. counts finds keys through a hash map of positions, and isOrderedBefore shares the
 * sort's ordering.
 */
#include "core/sampling/DiagnosticReportCount.h"

#include <algorithm>
#include <unordered_map>

#include "base/Numeric.h"
#include "base/UnicodeText.h"

namespace {

// -1, 0 or 1 as a is ordered before, equal to or after b.
int compareText(const std::string& a, const std::string& b) {
  const std::strong_ordering order = UnicodeText::compareCanonically(a, b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The same with an absent text ordered before any text.
int compareOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) {
    // Absent orders first: absent versus present gives 0 - 1 = -1, and both absent give 0.
    return static_cast<int>(a.has_value()) - static_cast<int>(b.has_value());
  }
  return compareText(*a, *b);
}

// Key order over any value that carries the five key fields.
template <typename Keyed>
bool keyOrderedBefore(const Keyed& a, const Keyed& b) {
  if (const int byName = compareText(a.processName, b.processName); byName != 0) {
    return byName < 0;
  }
  if (a.kind != b.kind) {
    // Kinds compare by enumerator value, which follows the raw texts, so cpu-usage sorts before
    // crash.
    return a.kind < b.kind;
  }
  if (a.origin != b.origin) {
    return a.origin < b.origin;
  }
  if (const int byDevice = compareOptionalText(a.simulatorDevice, b.simulatorDevice); byDevice != 0) {
    return byDevice < 0;
  }
  return compareOptionalText(a.coalition, b.coalition) < 0;
}

void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

bool DiagnosticReportCount::Key::isOrderedBefore(const Key& a, const Key& b) { return keyOrderedBefore(a, b); }

DiagnosticReportCount::Key DiagnosticReportCount::key() const {
  return Key{processName, kind, origin, simulatorDevice, coalition};
}

std::vector<DiagnosticReportCount> DiagnosticReportCount::counts(const std::vector<DiagnosticReport>& reports) {
  std::vector<DiagnosticReportCount> result;
  std::unordered_map<Key, size_t> positions;
  for (const DiagnosticReport& report : reports) {
    Key key{report.processName, report.kind, report.origin, report.simulatorDevice, report.coalition};
    // The map stores each key's index in result, so the first report of a key fixes its slot, and
    // later ones update it in place.
    const auto [found, inserted] = positions.try_emplace(std::move(key), result.size());
    if (inserted) {
      result.push_back(DiagnosticReportCount{report.processName, report.kind, report.origin, report.simulatorDevice,
                                             report.coalition, 1, report.reportedAt, report.reportedAt});
      continue;
    }
    DiagnosticReportCount& count = result[found->second];
    // The count saturates instead of overflowing.
    count.reports = Numeric::saturatingAdd(count.reports, int64_t{1});
    count.firstReportedAt = std::min(count.firstReportedAt, report.reportedAt);
    count.lastReportedAt = std::max(count.lastReportedAt, report.reportedAt);
  }
  // Sorting reorders the slots, which leaves positions stale, but it is not used afterwards.
  std::sort(result.begin(), result.end(), keyOrderedBefore<DiagnosticReportCount>);
  return result;
}

size_t std::hash<DiagnosticReportCount::Key>::operator()(const DiagnosticReportCount::Key& key) const noexcept {
  const std::hash<std::string_view> hashText;
  size_t seed = hashText(key.processName);
  // Kinds and origins are hashed through their texts.
  mix(seed, hashText(toString(key.kind)));
  mix(seed, hashText(toString(key.origin)));
  for (const auto* field : {&key.simulatorDevice, &key.coalition}) {
    // A presence flag is mixed before each optional text, so an absent field and a present one mix
    // in different values.
    mix(seed, field->has_value() ? 1 : 0);
    if (field->has_value()) {
      mix(seed, hashText(**field));
    }
  }
  return seed;
}
