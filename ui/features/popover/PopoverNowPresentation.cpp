/*
 * Builds the Now tab's content from one set of inputs. The hero and the energy card come from
 * their own builders. The attention list is a sleep-blocker line from `blockerLine` followed by
 * the findings. `findingLine` is also called by the history tabs, so a finding reads alike on
 * every tab.
 */
#include "ui/features/popover/PopoverNowPresentation.h"

#include <algorithm>
#include <optional>

#include "base/CLocale.h"
#include "core/reader/DisplayText.h"
#include "core/reader/Format.h"
#include "ui/foundations/text/SymbolNames.h"
#include "base/SystemWords.h"

namespace PopoverNowPresentation {

namespace {

// The limit handed to DisplayText for every name and title shown here.
constexpr int64_t textLimit = 256;

std::optional<AttentionItem> blockerLine(const Inputs& inputs) {
  // An ongoing sleep-prevented finding already tells of the blocker, so no second line is added
  // for it.
  const bool toldByFinding = std::any_of(inputs.findings.begin(), inputs.findings.end(), [](const Finding& finding) {
    return finding.rule == FindingRule::sleepPrevented && finding.period.ongoing;
  });
  if (toldByFinding || !inputs.frame || !inputs.frame->sleepBlockers) {
    return std::nullopt;
  }
  for (const LiveBlocker& blocker : *inputs.frame->sleepBlockers) {
    // Written as a negated `>=` so that a NaN held time is skipped as well.
    if (!(blocker.heldSeconds >= blockerMinimumSeconds)) {
      continue;
    }
    const bool display = blocker.kind == SleepBlockerKind::display;
    // Returns the first blocker held long enough, in the frame's order. Its id joins the group
    // name and the kind, so one group's display and system blockers get different ids.
    return AttentionItem{
        "blocker:" + blocker.group.name + "|" + std::string(toString(blocker.kind)),
        "moon",
        DisplayText::name(blocker.group.name, textLimit) +
            (display ? " is keeping the display on" : " is keeping your " SYSTEM_WORD_COMPUTER " awake"),
        heldText(blocker.heldSeconds),
        std::nullopt,
    };
  }
  return std::nullopt;
}

}  // namespace

PopoverNowContent content(const Inputs& inputs) {
  // Handing the findings on is offered whenever there is at least one finding.
  return PopoverNowContent{hero(inputs), energy(inputs, popoverEnergyRows), attention(inputs), inputs.notice,
                           !inputs.findings.empty()};
}

std::vector<AttentionItem> attention(const Inputs& inputs) {
  std::vector<AttentionItem> items;
  if (auto blocker = blockerLine(inputs)) {
    items.push_back(std::move(*blocker));
  }
  for (const Finding& finding : inputs.findings) {
    // The limit counts the blocker line too, so with a blocker only two findings fit.
    if (items.size() >= attentionLimit) {
      break;
    }
    items.push_back(findingLine(finding));
  }
  return items;
}

AttentionItem findingLine(const Finding& finding) {
  std::optional<std::string> value;
  // A finding without a cost gets a line with no value.
  if (!finding.cost.empty()) {
    const FindingValue& cost = finding.cost.front();
    value = Format::value(cost.value, cost.unit, cost.name);
  }
  return AttentionItem{"finding:" + finding.id, std::string(symbolName(finding.rule)),
                       DisplayText::singleLine(finding.title, textLimit), std::move(value), finding.id};
}

}  // namespace PopoverNowPresentation
