/*
 * Turns a list of offered time ranges into segment items and hands them to the generic segments
 * control, named "Chart range" and at caption size. Each item is labelled with the range's raw
 * string and gets hover help built from the range's duration.
 */
#include "screens/NowRangeControl.h"

#include <cmath>

namespace NowRangeControl {
namespace {

QString help(NowRange range) {
  if (range == NowRange::oneHour) {
    return QStringLiteral("Last hour");
  }
  // The duration is in seconds, so dividing by 3600 and rounding gives whole hours: a duration of
  // 21600 reads "Last 6 hours".
  return QStringLiteral("Last %1 hours").arg(std::lround(NowRanges::duration(range) / 3600));
}

}  // namespace

std::vector<RangeSegments<NowRange>::Item> items(std::span<const NowRange> ranges) {
  std::vector<RangeSegments<NowRange>::Item> items;
  items.reserve(ranges.size());
  for (const NowRange range : ranges) {
    // The raw values are the short labels.
    const std::string_view label = toString(range);
    items.push_back({range, QString::fromUtf8(label.data(), qsizetype(label.size())), help(range)});
  }
  return items;
}

RangeSegmentsControl* make(std::span<const NowRange> ranges, Binding<NowRange> selection, QWidget* parent) {
  return RangeSegments<NowRange>::make(items(ranges), std::move(selection), QStringLiteral("Chart range"),
                                       RangeSegmentsControl::Size::caption, parent);
}

}  // namespace NowRangeControl
