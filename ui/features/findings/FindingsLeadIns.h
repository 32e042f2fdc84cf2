#pragma once

#include <string_view>

// The fixed lead-ins of the Findings model's two user-state errors: the
// statuses and notes that cannot be read, and the status write that failed.
namespace FindingsLeadIns {

inline constexpr std::string_view cannotRead = "Statuses and notes cannot be read: ";
inline constexpr std::string_view cannotSave = "The status could not be saved: ";

}  // namespace FindingsLeadIns
