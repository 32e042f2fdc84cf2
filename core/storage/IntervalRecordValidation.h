#pragma once

#include <optional>
#include <string>

#include "core/recording/IntervalRecord.h"

// Whether an interval record may be stored at all.
namespace IntervalRecordValidation {

// The reason the record may not be stored, or none. The checks run in a
// fixed order and the first that fails gives the reason: the timestamp, the
// record's own figures, its processes, app totals, power figures and report
// counts. Besides finiteness and duplicates by identity, everything that a
// table key or CHECK of the database would refuse is refused here, so a
// record that passes never breaks a constraint of its rows. Pure.
std::optional<std::string> validationProblem(const IntervalRecord& record);

}  // namespace IntervalRecordValidation
