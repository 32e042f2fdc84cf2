/*
 * Writes every threshold of FindingsConfiguration to a JSON object and reads it back, driven by
 * one table that pairs each member's name with a pointer to it. Both directions walk the table in
 * order, so the keys follow its order, and a member left out of the table is neither written nor
 * read. std::visit recovers each member's type, which decides how its value is written and whether
 * the greater-than-0 check applies.
 */
#include "core/findings/FindingsConfiguration.h"

#include <array>
#include <string_view>
#include <variant>

#include "core/findings/JsonCoding.h"

// Default-constructed, so it holds exactly the member initializers.
const FindingsConfiguration FindingsConfiguration::standard{};

namespace {

using Config = FindingsConfiguration;
using Member = std::variant<double Config::*, int64_t Config::*, std::string Config::*>;

// One table entry: the JSON key and a pointer to a member of one of the three member types.
struct Field {
  std::string_view name;
  Member member;
  // Must be above 0 when read: the rules divide by it or take it as a least
  // length, and 0 would let a figure become infinite.
  bool positive = false;
};

// Stringizing the member name makes each JSON key exactly the member's name, so renaming a member
// renames its key.
#define QUILLMERE_FIELD(name) Field { #name, &Config::name }
#define QUILLMERE_POSITIVE_FIELD(name) Field { #name, &Config::name, true }

// In declaration order, which is the order of the JSON members.
const std::array<Field, 46> kFields{{
    QUILLMERE_FIELD(maxGapSeconds),
    QUILLMERE_FIELD(dipToleranceSeconds),
    QUILLMERE_FIELD(fastDrainWatts),
    QUILLMERE_POSITIVE_FIELD(fastDrainMinSeconds),
    QUILLMERE_FIELD(fastDrainHighWatts),
    QUILLMERE_FIELD(fastDrainHighBatteryPercent),
    QUILLMERE_FIELD(backgroundWatts),
    QUILLMERE_POSITIVE_FIELD(backgroundMinSeconds),
    QUILLMERE_FIELD(notableAppWatts),
    QUILLMERE_FIELD(notableAppCores),
    QUILLMERE_FIELD(backgroundMediumSeconds),
    QUILLMERE_FIELD(diskBytesPerDay),
    QUILLMERE_FIELD(diskHighBytesPerDay),
    QUILLMERE_POSITIVE_FIELD(memoryGrowthHours),
    QUILLMERE_FIELD(memoryGrowthMinBytes),
    QUILLMERE_FIELD(memoryGrowthMinFraction),
    QUILLMERE_FIELD(memoryGrowthHighBytes),
    QUILLMERE_POSITIVE_FIELD(memoryGrowthMinHourSeconds),
    QUILLMERE_FIELD(memoryGrowthMinProcessOverlap),
    QUILLMERE_POSITIVE_FIELD(pressureMinSeconds),
    QUILLMERE_FIELD(swapGrowthBytes),
    QUILLMERE_FIELD(swapQuietSeconds),
    QUILLMERE_FIELD(serviceCores),
    QUILLMERE_POSITIVE_FIELD(serviceMinSeconds),
    QUILLMERE_FIELD(serviceHighSeconds),
    QUILLMERE_FIELD(regressionFactor),
    QUILLMERE_POSITIVE_FIELD(regressionMinAwakeSeconds),
    QUILLMERE_FIELD(regressionMaxAwakeRatio),
    QUILLMERE_POSITIVE_FIELD(regressionMinBaselineJoules),
    QUILLMERE_FIELD(regressionMinExtraJoules),
    QUILLMERE_FIELD(stormUnlistedCpuSeconds),
    QUILLMERE_FIELD(stormUnlistedShare),
    QUILLMERE_FIELD(stormMinTasks),
    QUILLMERE_FIELD(stormHighUnlistedCpuSeconds),
    QUILLMERE_FIELD(collectorName),
    QUILLMERE_FIELD(collectorBudgetCpuSecondsPerHour),
    QUILLMERE_POSITIVE_FIELD(collectorMinAwakeSeconds),
    QUILLMERE_POSITIVE_FIELD(sleepBlockerMinSeconds),
    QUILLMERE_FIELD(sleepBlockerContinuousSeconds),
    QUILLMERE_FIELD(unattendedIdleSeconds),
    QUILLMERE_POSITIVE_FIELD(unattendedMinSeconds),
    QUILLMERE_FIELD(crashLoopReports),
    QUILLMERE_FIELD(crashLoopWindowSeconds),
    QUILLMERE_FIELD(crashLoopHighReports),
    QUILLMERE_FIELD(crashLoopQuietSeconds),
    QUILLMERE_FIELD(resourceReportsMedium),
}};

#undef QUILLMERE_FIELD
#undef QUILLMERE_POSITIVE_FIELD

}  // namespace

void to_json(nlohmann::ordered_json& json, const FindingsConfiguration& configuration) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const Field& field : kFields) {
    const std::string key(field.name);
    std::visit(
        [&](auto member) {
          using Value = std::decay_t<decltype(configuration.*member)>;
          // Doubles go through JsonCoding::number, given the key for its error; int64_t and string
          // members are assigned directly.
          if constexpr (std::is_same_v<Value, double>) {
            out[key] = JsonCoding::number(configuration.*member, key);
          } else {
            out[key] = configuration.*member;
          }
        },
        field.member);
  }
  json = std::move(out);
}

void from_json(const nlohmann::ordered_json& json, FindingsConfiguration& configuration) {
  const auto& object = JsonCoding::object(json);
  FindingsConfiguration read;
  for (const Field& field : kFields) {
    std::visit(
        [&](auto member) {
          using Value = std::decay_t<decltype(read.*member)>;
          read.*member = JsonCoding::required<Value>(object, field.name);
          // The check is compiled out for the string member, which cannot be compared with 0; the
          // negated comparison also rejects NaN, for which `> 0` is false.
          if constexpr (!std::is_same_v<Value, std::string>) {
            // Example: fastDrainMinSeconds of 0 or -5 throws naming "fastDrainMinSeconds", while
            // maxGapSeconds of 0 is accepted because its entry is not marked positive.
            if (field.positive && !(read.*member > 0)) {
              throw JsonCoding::DecodingError(std::string(field.name), "must be greater than 0");
            }
          }
        },
        field.member);
  }
  // Assigned only after every field is read and checked, so a failure leaves `configuration`
  // unchanged.
  configuration = std::move(read);
}
