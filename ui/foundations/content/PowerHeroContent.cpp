/*
 * Looks up a chart point's hover text by exact date, using a binary search that relies on `series`
 * being sorted.
 */
#include "ui/foundations/content/PowerHeroContent.h"

#include <algorithm>

std::optional<std::string> PowerHeroContent::detail(Date date) const {
  const auto found = std::lower_bound(series.begin(), series.end(), date,
                                      [](const PowerSample& sample, Date wanted) { return sample.date < wanted; });
  // `lower_bound` lands on the first sample not before `date`, so a later-dated sample is rejected
  // here.
  if (found == series.end() || found->date != date) {
    return std::nullopt;
  }
  return found->detail;
}
