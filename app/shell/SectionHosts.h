#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/foundations/program/AppSection.h"
#include "ui/foundations/program/StateMessage.h"

class AppModel;
class QWidget;

// What a section shows while no screen draws it: the section's title, and
// the title and text of the state message its host would hand the screen.
struct SectionPlaceholderContent {
  std::string title;
  std::string messageTitle;
  std::string messageText;

  friend bool operator==(const SectionPlaceholderContent&, const SectionPlaceholderContent&) = default;
};

// The five section hosts of the main window. A host is made anew each time
// its section is shown, so its own view state (the consumers' scope, the
// findings' filter) starts over; everything else lives in the models.
//
// Screens register a maker per section when they exist; a section without
// one shows its placeholder content.
namespace SectionHosts {

using ScreenMaker = std::function<QWidget*(AppModel& model)>;

// Replaces the section's screen maker; an empty maker removes it.
void registerScreen(AppSection section, ScreenMaker maker);
bool hasScreen(AppSection section);

// The state message the section's host hands its screen at this moment.
std::optional<StateMessage> message(AppSection section, const AppModel& model);
SectionPlaceholderContent placeholder(AppSection section, const std::optional<StateMessage>& message);

// The host's view for the section: the registered screen, or the placeholder.
QWidget* make(AppSection section, AppModel& model);
// The section's placeholder with the message its host would show; also for a
// screen maker whose model is not the one its screen binds to.
QWidget* makePlaceholder(AppSection section, const AppModel& model);

}  // namespace SectionHosts
