// The Findings section with each sample list and detail (one also while its
// status and notes are read), with no detail, with a link to a finding that
// is not there, while the findings and a linked one are read, and with a
// message, at a window width for each of its two layouts.
#include <QMenu>

#include <optional>
#include <string>

#include "design/AgentButton.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsScreen.h"
#include "screens/fixtures/FindingsFixtures.h"
#include "screens/gallery/GalleryEntry.h"
#include "ui/features/findings/FindingsScreenPresentation.h"
#include "ui/model/SectionHostRules.h"

namespace {

// A content width of 952 lays the cards side by side, 632 one above the other.
constexpr int sideBySideWidth = 1000;
constexpr int stackedWidth = 680;

FindingsActions sampleActions() {
  FindingsActions actions;
  actions.prompt = [](const std::string& id) { return "Investigate the finding " + id + "."; };
  actions.agents = {{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), std::nullopt}};
  actions.preferredAgentID = QStringLiteral("claude-code");
  return actions;
}

FindingsScreen* findings(FindingsListContent list, std::optional<FindingDetailContent> detail,
                         std::optional<StateMessage> message = std::nullopt,
                         FindingsActions actions = sampleActions(),
                         std::optional<std::string> missingNotice = std::nullopt,
                         std::optional<std::string> readingLine = std::nullopt) {
  const std::optional<std::string> selected = detail ? std::optional(detail->id) : std::nullopt;
  return new FindingsScreen({std::move(list), std::move(detail), heldBinding(FindingsFilter::all()),
                             heldBinding(selected), std::move(message), {}, false, std::move(actions), std::nullopt,
                             std::move(missingNotice), std::move(readingLine)});
}

void addAtBothWidths(GalleryEntries& entries, const std::string& sample, int sideBySideHeight, int stackedHeight,
                     const std::function<QWidget*()>& make) {
  entries.push_back({"findings", sample, sideBySideWidth, sideBySideHeight, true, make});
  entries.push_back({"findings", sample, stackedWidth, stackedHeight, true, make});
}

}  // namespace

QWidget* findingsSample() { return findings(Fixtures::findingsList(), Fixtures::highDrainDetail()); }

void addFindingsEntries(GalleryEntries& entries) {
  entries.push_back({"findings", "highDrainDetail-evidenceExpanded", sideBySideWidth, 1500, false, [] {
                       FindingsScreen* screen = findings(Fixtures::findingsList(), Fixtures::highDrainDetail());
                       screen->detailCard()->setShowsDetails(true);
                       return screen;
                     }});
  // The card at the window's minimum width with the long texts of the real
  // rules: captions over two lines, reasons in full.
  entries.push_back({"findings", "longTextsDetail-evidenceExpanded", stackedWidth, 1320, true, [] {
                       FindingsScreen* screen = findings(Fixtures::findingsList(), Fixtures::longTextsDetail());
                       screen->detailCard()->setShowsDetails(true);
                       return screen;
                     }});
  // The preview open in the card, above "Evidence and details".
  entries.push_back({"findingPromptPreview", "highDrain", sideBySideWidth, 1500, false, [] {
                       FindingsScreen* screen = findings(Fixtures::findingsList(), Fixtures::highDrainDetail());
                       screen->detailCard()->setShowsPrompt(true);
                       return screen;
                     }});
  entries.push_back({"agentMenu", "twoAgents", 0, 0, false, [] {
                       FindingsActions actions = sampleActions();
                       actions.agents.push_back({QStringLiteral("codex"), QStringLiteral("Codex"), std::nullopt});
                       FindingsScreen* screen = findings(Fixtures::findingsList(), Fixtures::highDrainDetail(), {},
                                                         std::move(actions));
                       return poppedOut(screen, screen->detailCard()->agentButton()->menu());
                     }});
  addAtBothWidths(entries, "findingsList-highDrainDetail", 1000, 1500,
                  [] { return findings(Fixtures::findingsList(), Fixtures::highDrainDetail()); });
  entries.push_back({"findings", "highDrainDetail-statusNotSaved", sideBySideWidth, 1100, false, [] {
                       FindingsScreen* screen = findings(Fixtures::findingsList(), Fixtures::highDrainDetail());
                       screen->detailCard()->setSaveFailure(
                           "The status could not be saved: The file of statuses and notes "
                           "(/home/ann/.local/share/Quillmere/user.sqlite) cannot be written (attempt to write a "
                           "readonly database). Give your user write access to it and to its folder, then try again.");
                       return screen;
                     }});
  addAtBothWidths(entries, "findingsList-fastDrainDetail", 1000, 1500,
                  [] { return findings(Fixtures::findingsList(), Fixtures::fastDrainDetail()); });
  addAtBothWidths(entries, "findingsList-diskWritesDetail", 1000, 1400,
                  [] { return findings(Fixtures::findingsList(), Fixtures::diskWritesDetail()); });
  // The same finding while its status and notes are read, beside the list
  // as it is before the statuses are read, and while only its note is.
  addAtBothWidths(entries, "findingsList-diskWritesReadingDetail", 1000, 1400,
                  [] { return findings(Fixtures::findingsListStatesUnread(), Fixtures::diskWritesReadingDetail()); });
  addAtBothWidths(entries, "findingsList-diskWritesReadingNotesDetail", 1000, 1400,
                  [] { return findings(Fixtures::findingsList(), Fixtures::diskWritesReadingNotesDetail()); });
  addAtBothWidths(entries, "findingsList", 560, 700,
                  [] { return findings(Fixtures::findingsList(), std::nullopt); });
  // A link to a finding that is not among them: the detail area says so
  // where the finding would have shown, and no other finding is picked.
  addAtBothWidths(entries, "findingsList-missingLink", 560, 700, [] {
    return findings(Fixtures::findingsList(), std::nullopt, std::nullopt, sampleActions(),
                    FindingsScreenPresentation::missingFindingText("sleep-0000000000"));
  });
  // A link opened while the findings are read: the chips count nothing yet,
  // and the detail area says the linked finding is being read.
  addAtBothWidths(entries, "findingsReading-link", 560, 700, [] {
    return findings(SectionHostRules::findingsList(
                        FindingsScreenPresentation::readingListContent(FindingsFilter::all()), false),
                    std::nullopt, std::nullopt, sampleActions(), std::nullopt,
                    std::string(SectionHostRules::readingFindingLine));
  });
  addAtBothWidths(entries, "findingsListLong-highDrainDetail", 1100, 1900,
                  [] { return findings(Fixtures::findingsListLong(), Fixtures::highDrainDetail()); });
  addAtBothWidths(entries, "message", 300, 300, [] {
    return findings(Fixtures::findingsList(), Fixtures::highDrainDetail(),
                    StateMessage{"Cannot read the findings",
                                 "The database could not be opened: it is locked by another program.",
                                 "exclamationmark.triangle", std::nullopt});
  });
}
