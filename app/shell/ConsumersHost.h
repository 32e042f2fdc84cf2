#pragma once

namespace SectionHosts {

// Registers the Consumers section's screen. Its host keeps the scope itself,
// starting at all each time the section is shown, and binds the metric and
// the period to the report model, which also gives the content for that
// scope, the message for the database status, the offered metrics and
// periods and whether the machine runs on battery. The screen is drawn anew
// whenever any of these changes.
void registerConsumersHost();

}  // namespace SectionHosts
