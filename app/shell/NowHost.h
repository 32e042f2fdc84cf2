#pragma once

#include "screens/NowScreen.h"

class AppModel;

namespace SectionHosts {

// The Now section's screen from the app model: its Now window content, the
// Now history model's range, metric, picked moment and span as bindings, and
// the happening card's actions. Made anew at every change the model signals.
NowScreen::Fields nowScreenFields(AppModel& model);

// Registers the Now section's screen: a NowScreen that redraws whenever the
// model's Now window content changes.
void registerNowHost();

}  // namespace SectionHosts
