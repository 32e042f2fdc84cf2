/*
 * Builds the text of process lines under an expanded row: counts of more or changed processes, and
 * a catch-all line for the rest of the total.
 */
#include "ui/foundations/content/ProcessLines.h"

#include <utility>

#include "base/CLocale.h"

namespace ProcessLines {

std::string moreName(size_t more) {
  // Singular only for exactly one, so 1 gives "1 more process" and 2 gives "2 more processes".
  return CLocale::decimal(static_cast<int64_t>(more)) + (more == 1 ? " more process" : " more processes");
}

std::string startedOrEndedText(int64_t seen) {
  // A zero or negative count gives the fixed wording, without "At least".
  if (seen < 1) {
    return std::string(startedOrEndedName);
  }
  return "At least " + CLocale::decimal(seen) +
         (seen == 1 ? " process started or ended" : " processes started or ended");
}

std::optional<GroupRowContent::SubRow> restLine(std::string name, double total, double listed, double shownPerUnit,
                                                const std::function<std::string(double)>& text) {
  const double rest = total - listed;
  // Also false for a figure that is not a number.
  if (!(rest * shownPerUnit >= rounding)) {
    return std::nullopt;
  }
  return GroupRowContent::SubRow{std::string(restID), std::move(name), text(rest), std::nullopt};
}

}  // namespace ProcessLines
