#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/Binding.h"
#include "design/Card.h"
#include "design/RangeSegments.h"
#include "ui/foundations/text/ClosedDateRange.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/now/NowWindowContent.h"

class PowerChart;
class QBoxLayout;
class TextLabel;
class Chip;

// The first card of the Now section: the headline block (headline, subline,
// battery chip and, with a metric binding, the metric control) beside the
// chart, or above it when stacked. The chart plots the hero's series in the
// hero's own metric, with a value axis and, with a range binding, the range
// control under it; it writes the picked moment and span to the bindings.
// The card keeps no state of its own: new fields redraw it, and the chart
// keeps its pointer state across them.
class NowHeroCard : public Card {
  Q_OBJECT

 public:
  struct Fields {
    NowWindowContent content;
    // The headline block above the chart rather than beside it.
    bool stacked = false;
    std::optional<Binding<NowRange>> range;
    std::optional<Binding<std::optional<Date>>> selection;
    // A date the chart shows its hover read-out at, as if the pointer were there.
    std::optional<Date> previewHover;
    std::optional<Binding<NowChartMetric>> metric;
    std::optional<Binding<std::optional<ClosedDateRange>>> rangeSelection;
  };

  static constexpr int chartHeight = 118;
  static constexpr int headlineWidth = 250;

  explicit NowHeroCard(Fields fields, QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // The top of the chart's scale: 100 for the GPU, else PowerScale over the
  // series and the reference value (with or without its label), at least 5
  // for power and 1 for CPU and memory.
  static double chartMaximum(const PowerHeroContent& hero);
  // The value axis's top label: the maximum without its fraction and the
  // metric's unit, such as "75 W".
  static std::string axisTopLabel(const PowerHeroContent& hero);
  // The metric control's items: each metric in order, with its title and
  // "Chart the Mac's <title in lower case>".
  static std::vector<RangeSegments<NowChartMetric>::Item> metricItems();

  PowerChart* chart() const { return chart_; }
  TextLabel* headlineLabel() const { return headline_; }
  // Null where the content or the bindings have none.
  TextLabel* sublineLabel() const { return subline_; }
  Chip* batteryChip() const { return batteryChip_; }
  RangeSegmentsControl* metricControl() const { return metricControl_; }
  RangeSegmentsControl* rangeControl() const { return rangeControl_; }
  // The start and end captions under the chart (of the RangeCaption, or plain).
  QWidget* startCaption() const { return startCaption_; }
  QWidget* endCaption() const { return endCaption_; }
  TextLabel* axisTop() const { return axisTop_; }
  TextLabel* emptyNote() const { return emptyNote_; }
  TextLabel* axisBottom() const { return axisBottom_; }
  // The headline block's frame: 250 wide beside the chart.
  QWidget* headlineBlock() const { return headlineBlock_; }

 private:
  // Shows the empty chart's note, or the scale of a chart with points.
  void showEmptyNote();
  void build();
  // New values into the blocks and controls already shown.
  void refill();
  template <typename T>
  Binding<T> forwarded(std::optional<Binding<T>> Fields::*binding);
  QWidget* makeHeadlineBlock();
  QWidget* makeChartBlock();

  Fields fields_;
  QWidget* body_ = nullptr;
  PowerChart* chart_ = nullptr;
  QWidget* headlineBlock_ = nullptr;
  TextLabel* headline_ = nullptr;
  TextLabel* subline_ = nullptr;
  Chip* batteryChip_ = nullptr;
  RangeSegmentsControl* metricControl_ = nullptr;
  RangeSegmentsControl* rangeControl_ = nullptr;
  QWidget* startCaption_ = nullptr;
  QWidget* endCaption_ = nullptr;
  TextLabel* axisTop_ = nullptr;
  // Over a chart with nothing to draw: its summary, which says why.
  TextLabel* emptyNote_ = nullptr;
  TextLabel* axisBottom_ = nullptr;
};
