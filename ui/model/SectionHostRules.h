#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/findings/FindingsReport.h"
#include "ui/features/findings/FindingsScreenPresentation.h"
#include "ui/features/timeline/TimelineScope.h"
#include "ui/features/timeline/TimelineWindow.h"

class Pasteboard;

// The rules by which the main window's section hosts turn the models into
// what their screens take.
namespace SectionHostRules {

// A text that changes exactly when the timeline's window or chosen scope
// does: the span ("1h", "6h", "12h", "1d"), "|", the pinned end in unix
// seconds (shortest decimal) or "latest", "|", the chosen scope or
// "automatic". The timeline host reloads when it changes.
std::string timelineWindowKey(const TimelineWindow& window, std::optional<TimelineScope> chosenScope);

// Before the rules first ran (no report) an empty list says that the
// findings are being read.
inline constexpr const char* readingFindingsLine = "Reading the findings…";
FindingsListContent findingsList(FindingsListContent list, bool hasReport);

// Whether the findings host shows the model's state message: not when a
// report over samples found nothing and no error stands (the list's own
// empty line says enough).
bool findingsShowMessage(const std::optional<FindingsReport>& report, bool hasError);

// The findings screen's footnotes: first the linked finding that is not in
// the report unless the detail area says so (missingFindingNotice), then why
// the statuses and notes cannot be read, then the failed status write unless
// the detail card shows it (statusSaveFailure).
std::vector<std::string> findingsFootnotes(const std::optional<std::string>& missingRequestedID,
                                           const std::optional<std::string>& readError,
                                           const std::optional<std::string>& saveError = std::nullopt,
                                           bool detailShown = false);

// A linked finding that is not in the report, while no detail card shows:
// the detail area says so where the finding would have shown, so that no
// other finding stands there in its place.
std::optional<std::string> missingFindingNotice(const std::optional<std::string>& missingRequestedID,
                                                bool detailShown);

// A linked finding that waits for the first report, while no detail card
// shows: the detail area says that the finding is being read, rather than
// asking the person to select one.
inline constexpr const char* readingFindingLine = "Reading the finding…";
std::optional<std::string> linkedFindingReading(const std::optional<std::string>& requestedID, bool detailShown);

// A failed status write, while a detail card shows: the card shows it under
// the buttons that asked for it, rather than a footnote under the list.
std::optional<std::string> statusSaveFailure(const std::optional<std::string>& saveError, bool detailShown);

// Replaces the clipboard with the prompt and writes "copied <n> characters"
// (characters as a reader counts them).
void copyPrompt(Pasteboard& pasteboard, const std::string& prompt);

}  // namespace SectionHostRules
