/*
 * Keeps a static registry of screen makers, one slot per section indexed by the section's
 * underlying value. `make` uses the registered maker and otherwise builds a placeholder. The
 * placeholder shows the section's title and the state message that `message` picks for that
 * section.
 */
#include "app/shell/SectionHosts.h"

#include <array>
#include <utility>

#include "ui/model/SectionHostRules.h"
#include "ui/foundations/services/StateMessages.h"
#include "screens/SectionPlaceholder.h"
#include "ui/model/AppModel.h"
#include "ui/features/timeline/DayTimelineContract.h"
#include "ui/features/findings/FindingsContract.h"
#include "ui/features/consumers/ReportContract.h"

namespace SectionHosts {
namespace {

std::array<ScreenMaker, AppSections::all.size()>& makers() {
  static std::array<ScreenMaker, AppSections::all.size()> registered;
  return registered;
}

// The index is the enum value, so every section's value has to be below `AppSections::all.size()`.
ScreenMaker& makerOf(AppSection section) { return makers()[static_cast<size_t>(section)]; }

}  // namespace

void registerScreen(AppSection section, ScreenMaker maker) { makerOf(section) = std::move(maker); }

bool hasScreen(AppSection section) { return static_cast<bool>(makerOf(section)); }

// Consumers, findings and timeline each ask their own model part, passing whether settings start
// the collector. Findings gives no message when `SectionHostRules` says its report or error should
// show instead.
std::optional<StateMessage> message(AppSection section, const AppModel& model) {
  const bool settingsStarts = model.settingsStartsCollector();
  if (section == AppSection::consumers) {
    return model.report().message(model.status(), settingsStarts);
  }
  if (section == AppSection::findings) {
    const FindingsContract& findings = model.findings();
    if (!SectionHostRules::findingsShowMessage(findings.report(), findings.error().has_value())) {
      return std::nullopt;
    }
    return findings.message(model.status(), settingsStarts);
  }
  if (section == AppSection::timeline) {
    return model.dayTimeline().notice(model.status(), settingsStarts);
  }
  // Any other section falls back to the database's state message.
  return StateMessages::database(model.status(), settingsStarts);
}

SectionPlaceholderContent placeholder(AppSection section, const std::optional<StateMessage>& message) {
  SectionPlaceholderContent content{std::string(AppSections::title(section)), {}, {}};
  if (message) {
    content.messageTitle = message->title;
    content.messageText = message->message;
  }
  return content;
}

QWidget* make(AppSection section, AppModel& model) {
  if (const ScreenMaker& maker = makerOf(section)) {
    return maker(model);
  }
  return makePlaceholder(section, model);
}

QWidget* makePlaceholder(AppSection section, const AppModel& model) {
  const SectionPlaceholderContent content = placeholder(section, message(section, model));
  std::string text = content.messageTitle;
  // An empty title leaves just the text; with both set, the result is title, newline, text. An
  // empty text leaves just the title.
  if (!content.messageText.empty()) {
    text += text.empty() ? content.messageText : "\n" + content.messageText;
  }
  auto* view = new SectionPlaceholder(content.title, text, std::string(AppSections::systemImage(section)));
  const std::string_view raw = toString(section);
  // The object name is the section's string followed by "-placeholder".
  view->setObjectName(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())) + QStringLiteral("-placeholder"));
  return view;
}

}  // namespace SectionHosts
