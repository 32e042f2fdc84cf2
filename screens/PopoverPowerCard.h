#pragma once

#include <optional>

#include "design/Binding.h"
#include "design/Card.h"
#include "design/PowerChart.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/foundations/content/PowerHeroContent.h"

class RangeSegmentsControl;
class ValueWithUnit;
class WidgetSlot;

// The popover's power card: the caption and big number (with the severity
// chip), the battery's text and gauge on the right, a small power chart and
// the caption under it, which holds the range control when there is a range
// to pick. The chart stays the same widget across new fields, so its hover
// state survives the live updates.
class PopoverPowerCard : public Card {
  Q_OBJECT

 public:
  struct Fields {
    PowerHeroContent hero;
    // The chart's range; absent: no range control and plain captions.
    std::optional<Binding<NowRange>> range;
    bool showsHover = false;
    // A moment the chart shows hovered without a pointer.
    std::optional<Date> previewHover;
  };

  // The chart's height, and the most it grows to when the popover gives
  // the card more room than it asks for.
  static constexpr int chartHeight = 58;
  static constexpr int tallestChartHeight = 4 * chartHeight;
  static constexpr int gaugeHeight = 84;

  explicit PopoverPowerCard(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);

  // What the chart draws for a hero.
  static PowerChartFields chartFields(const PowerHeroContent& hero, bool showsHover, std::optional<Date> previewHover);

  PowerChart* chart() const { return chart_; }
  ValueWithUnit* valueView() const { return value_; }
  // The gauge's frame, the element assistive tools read; null without a percent.
  QWidget* gaugeFrame() const { return gauge_; }
  // The range control; null without a range.
  RangeSegmentsControl* rangeControl() const { return rangeControl_; }
  // The caption under the chart: a RangeCaption with a range, else a ChartCaption.
  QWidget* caption() const;

 private:
  QWidget* headline();
  QWidget* batterySide();
  QWidget* makeCaption();

  Fields fields_;
  // The hero and range the headline and the caption were built from; they
  // are rebuilt only when what they show changes.
  std::optional<PowerHeroContent> shownHero_;
  std::optional<NowRange> shownRange_;
  WidgetSlot* headlineSlot_;
  PowerChart* chart_;
  WidgetSlot* captionSlot_;
  ValueWithUnit* value_ = nullptr;
  QWidget* gauge_ = nullptr;
  RangeSegmentsControl* rangeControl_ = nullptr;
};
