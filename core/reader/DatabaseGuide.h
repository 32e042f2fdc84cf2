#pragma once

#include <string_view>

// The program's own explanation of the collector database for whoever writes
// SQL against it: every table, view and column of schema version 9 with its
// unit, meaning and NULL rule, the tiers, and how to sum them correctly. It
// is returned unchanged for a database of any supported version.
namespace DatabaseGuide {

// Starts with "Quillmere database guide (schema version 9)"; no final line break.
std::string_view text();

}  // namespace DatabaseGuide
