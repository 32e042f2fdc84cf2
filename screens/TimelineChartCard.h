#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "design/Binding.h"
#include "design/Card.h"
#include "design/PowerChart.h"
#include "screens/TimelineActions.h"
#include "ui/features/timeline/TimelineScreenContent.h"

class CapsuleButton;
class CapsuleRows;
class Chip;
class DateStepper;
class LatestButton;
class LineText;
class QMenu;
class RangeSegmentsControl;
class TextLabel;

// The controls row of the chart card: the span group and the window group on
// one row with a flexible space between them when they fit the width, else
// the window group under the span group; the window group keeps to the
// trailing edge either way. Each group keeps its ideal size.
class TimelineControlsRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int spacing = 8;

  TimelineControlsRow(QWidget* spanGroup, QWidget* windowGroup, QWidget* parent = nullptr);

  // Whether the groups stand on one row at the current width.
  bool isOneRow() const { return fitsOneRow(width()); }
  bool fitsOneRow(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* span_;
  QWidget* window_;
};

// The time labels under the Timeline chart, placed by the chart card's date
// mapping: the first label starts at its date, the last ends at it, the
// others are centred on it. Hidden from assistive tools.
class TimelineAxisLabels : public QWidget {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 14;

  explicit TimelineAxisLabels(const TimelineScreenContent& content, QWidget* parent = nullptr);

  const std::vector<LineText*>& labels() const { return labels_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TimelineScreenContent content_;
  std::vector<LineText*> labels_;
};

// The large card of the Timeline section: the window controls, the chart's
// title, the power chart with its band chip, scale and time labels, and the
// capsule lanes, or the content's placeholder in place of chart and lanes;
// while the content is being read, the controls and its reading line alone.
// The chart writes the selected moment to the caller's binding; every other
// choice goes out through the actions.
class TimelineChartCard : public Card {
  Q_OBJECT

 public:
  static constexpr int chartHeight = 214;

  TimelineChartCard(TimelineScreenContent content, TimelineActions actions, Binding<std::optional<Date>> selection,
                    std::optional<Date> previewHover, QWidget* parent = nullptr);

  // What the card hands its power chart.
  static PowerChartFields chartFields(const TimelineScreenContent& content, Binding<std::optional<Date>> selection,
                                      std::optional<Date> previewHover);

  const TimelineScreenContent& content() const { return content_; }
  // Draws the selection again after its owner changed it.
  void refreshSelection();

  TimelineControlsRow* controlsRow() const { return controls_; }
  RangeSegmentsControl* spanControl() const { return span_; }
  // Null with fewer than two scopes.
  CapsuleButton* periodButton() const { return periodButton_; }
  QMenu* periodMenu() const { return periodMenu_; }
  // Null while the window is the latest.
  LatestButton* latestButton() const { return latest_; }
  DateStepper* dateStepper() const { return stepper_; }
  TextLabel* titleText() const { return title_; }
  // Null without a subtitle.
  TextLabel* subtitleText() const { return subtitle_; }
  // Null without a placeholder; with one, chart, chip and lanes are null
  // (and the titles too while the content is being read).
  TextLabel* placeholderText() const { return placeholder_; }
  // Null unless the content has a band label and a band start.
  Chip* bandChip() const { return bandChip_; }
  PowerChart* chart() const { return chart_; }
  TimelineAxisLabels* axisLabels() const { return axisLabels_; }
  TextLabel* scaleTop() const { return scaleTop_; }
  // Null without capsules.
  CapsuleRows* capsuleRows() const { return capsuleRows_; }

 private:
  QWidget* controls(const TimelineActions& actions);
  QWidget* chartBlock(Binding<std::optional<Date>> selection, std::optional<Date> previewHover);

  TimelineScreenContent content_;
  TimelineControlsRow* controls_ = nullptr;
  RangeSegmentsControl* span_ = nullptr;
  CapsuleButton* periodButton_ = nullptr;
  QMenu* periodMenu_ = nullptr;
  LatestButton* latest_ = nullptr;
  DateStepper* stepper_ = nullptr;
  TextLabel* title_ = nullptr;
  TextLabel* subtitle_ = nullptr;
  TextLabel* placeholder_ = nullptr;
  Chip* bandChip_ = nullptr;
  PowerChart* chart_ = nullptr;
  TimelineAxisLabels* axisLabels_ = nullptr;
  TextLabel* scaleTop_ = nullptr;
  CapsuleRows* capsuleRows_ = nullptr;
};
