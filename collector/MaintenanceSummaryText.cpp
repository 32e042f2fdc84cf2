/*
 * Builds one line of text from a maintenance summary's counters. It writes up to two roll-up
 * clauses joined by commas, or a fallback clause when there are none. Then a parenthesis holds the
 * step count, the longest step when any step ran, and the reader pauses when there were any.
 */
#include "collector/MaintenanceSummaryText.h"

#include <cmath>
#include <vector>

#include "base/CLocale.h"

std::string maintenanceSummaryText(const MaintenanceSummary& summary) {
  std::vector<std::string> parts;
  // The first clause depends on minute samples rolled up. The second depends on days written, so
  // hours rolled up without a day being written get no clause.
  if (summary.samplesRolledUp >= 1) {
    parts.push_back("rolled " + std::to_string(summary.samplesRolledUp) + " minute sample(s) up into " +
                    std::to_string(summary.hourlyRowsWritten) + " hour(s)");
  }
  if (summary.dailyRowsWritten > 0) {
    parts.push_back("rolled " + std::to_string(summary.hourlyRowsRolledUp) + " hour(s) up into " +
                    std::to_string(summary.dailyRowsWritten) + " day(s)");
  }
  if (parts.empty()) {
    parts.emplace_back("nothing old enough to roll up");
  }
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : ", ") + part;
  }
  text += " (" + std::to_string(summary.steps) + " step(s)";
  if (summary.steps > 0) {
    // A duration that is not a finite number reads as 0 ms rather than "nan".
    const double milliseconds = std::isfinite(summary.longestStepSeconds) ? summary.longestStepSeconds * 1000 : 0;
    text += CLocale::printed(", longest %.0f ms", milliseconds);
  }
  if (summary.pauses > 0) {
    text += ", " + std::to_string(summary.pauses) + " pause(s) for readers";
  }
  return text + ")";
}
