#pragma once

#include <string>

#include "ui/NowRange.h"

class AppModel;

// What the section hosts do on the model for their screens' actions and
// bindings.
namespace SectionHostActions {

// From Now, Timeline or Week: shows the Findings section, then selects the
// finding there. The window stays open; only its section changes.
void openFinding(AppModel& model, const std::string& findingID);

// The Now chart's range binding: stores the range and, when it changed,
// loads that range's stored series once.
void setNowRange(AppModel& model, NowRange range);

}  // namespace SectionHostActions
