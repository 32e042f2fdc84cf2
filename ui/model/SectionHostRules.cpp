/*
 * Rules the section hosts apply to model state. The detail-card flag decides where a message
 * shows: a missing linked finding shows in the detail area when no card is open and as a footnote
 * when one is, and a failed status save does the reverse. findingsFootnotes reuses
 * missingFindingNotice and statusSaveFailure, so each message lands in exactly one place.
 */
#include "ui/model/SectionHostRules.h"

#include "ui/foundations/program/DebugLog.h"
#include "base/UnicodeText.h"
#include "core/storage/StoreError.h"
#include "ui/foundations/services/Pasteboard.h"

namespace SectionHostRules {

std::string timelineWindowKey(const TimelineWindow& window, std::optional<TimelineScope> chosenScope) {
  std::string key(toString(window.span));
  key += '|';
  // A 6h window pinned at 3600 with no chosen scope gives "6h|3600|automatic".
  key += window.pinnedEnd ? shortestDecimal(unixSeconds(*window.pinnedEnd)) : "latest";
  key += '|';
  key += chosenScope ? std::string(toString(*chosenScope)) : "automatic";
  return key;
}

FindingsListContent findingsList(FindingsListContent list, bool hasReport) {
  // Once a report exists, an empty list keeps its own empty line.
  if (!hasReport && list.sections.empty()) {
    list.emptyLine = readingFindingsLine;
  }
  return list;
}

bool findingsShowMessage(const std::optional<FindingsReport>& report, bool hasError) {
  // A report with no findings over 500 samples and no error hides the message; the same report
  // over 0 samples shows it.
  const bool quietlyEmpty = report && report->findings.empty() && report->sampleCount > 0 && !hasError;
  return !quietlyEmpty;
}

std::vector<std::string> findingsFootnotes(const std::optional<std::string>& missingRequestedID,
                                           const std::optional<std::string>& readError,
                                           const std::optional<std::string>& saveError, bool detailShown) {
  std::vector<std::string> footnotes;
  // The notice is empty here only because a detail card shows, so the missing finding becomes a
  // footnote instead.
  if (missingRequestedID && !missingFindingNotice(missingRequestedID, detailShown)) {
    footnotes.push_back(FindingsScreenPresentation::missingFindingText(*missingRequestedID));
  }
  if (readError) {
    footnotes.push_back(*readError);
  }
  // statusSaveFailure returns the error only while a card shows, so the footnote is added only
  // when no card shows.
  if (saveError && !statusSaveFailure(saveError, detailShown)) {
    footnotes.push_back(*saveError);
  }
  return footnotes;
}

std::optional<std::string> missingFindingNotice(const std::optional<std::string>& missingRequestedID,
                                                bool detailShown) {
  if (!missingRequestedID || detailShown) {
    return std::nullopt;
  }
  return FindingsScreenPresentation::missingFindingText(*missingRequestedID);
}

std::optional<std::string> linkedFindingReading(const std::optional<std::string>& requestedID, bool detailShown) {
  if (!requestedID || detailShown) {
    return std::nullopt;
  }
  return std::string(readingFindingLine);
}

std::optional<std::string> statusSaveFailure(const std::optional<std::string>& saveError, bool detailShown) {
  return detailShown ? saveError : std::nullopt;
}

void copyPrompt(Pasteboard& pasteboard, const std::string& prompt) {
  pasteboard.setText(prompt);
  // The text is built inside the lambda, and the count is in characters, not bytes.
  DebugLog::log([&prompt] { return "copied " + std::to_string(UnicodeText::characterCount(prompt)) + " characters"; });
}

}  // namespace SectionHostRules
