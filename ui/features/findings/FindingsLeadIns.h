#pragma once

#include <string_view>

// The fixed lead-ins of the Findings model's user-state error, which the
// section's host tells apart: a failed status write shows in the detail card.
namespace FindingsLeadIns {

inline constexpr std::string_view cannotRead = "Statuses and notes cannot be read: ";
inline constexpr std::string_view cannotSave = "The status could not be saved: ";

}  // namespace FindingsLeadIns
