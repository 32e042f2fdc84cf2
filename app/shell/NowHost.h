#pragma once

#include <functional>

#include "screens/NowScreen.h"

class AgentHandOff;
class AppModel;

namespace SectionHosts {

// The Now section's screen from the app model: its Now window content, the
// Now history model's range, metric, picked moment and span as bindings, and
// the happening card's actions. Made anew at every change the model signals.
// `handOff` gives the hand-off to coding agents when "Analyze with agent" is
// pressed; none does nothing.
NowScreen::Fields nowScreenFields(AppModel& model, std::function<AgentHandOff*()> handOff);

// Registers the Now section's screen: a NowScreen that redraws whenever the
// model's Now window content changes, handing prompts to the app's shared
// hand-off, or to the one `handOff` gives (for tests).
void registerNowHost();
void registerNowHost(std::function<AgentHandOff*()> handOff);

}  // namespace SectionHosts
