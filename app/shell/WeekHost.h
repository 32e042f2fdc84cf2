#pragma once

namespace SectionHosts {

// Registers the Week section's screen: the app model's week content with the
// week model's notice for the database status, drawn anew whenever either
// changes; a regression's row opens its finding in the Findings section.
void registerWeekHost();

}  // namespace SectionHosts
