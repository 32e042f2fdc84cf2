#pragma once

#include <QWidget>

#include "ui/features/findings/FindingChart.h"

class PowerChart;
class QLabel;
class TextLabel;

// The power drawn over a finding's period, as the finding detail shows it:
// nothing while hidden, a titled blank of the chart's height while loading,
// and once ready the title, a second line and, unless a placeholder takes its
// place, the chart with its time caption and its scale.
class FindingPeriodChart : public QWidget {
  Q_OBJECT

 public:
  static constexpr int chartHeight = 116;
  static constexpr int loadingHeight = 136;
  static constexpr double scaleFloor = 5;
  // A chart never spans less than this, from its start.
  static constexpr double minimumSpan = 60;

  explicit FindingPeriodChart(FindingChartState state, QWidget* parent = nullptr);

  void setState(FindingChartState state);
  const FindingChartState& state() const { return state_; }

  // The top of the scale for a series: PowerScale over its watts, with no
  // reference and a floor of 5 W.
  static double scaleMaximum(const FindingChartContent& content);

  // Null where the state shows none of them.
  TextLabel* titleLabel() const { return title_; }
  TextLabel* secondLine() const { return secondLine_; }
  PowerChart* chart() const { return chart_; }
  QWidget* blank() const { return blank_; }
  TextLabel* scaleTop() const { return scaleTop_; }
  TextLabel* scaleBottom() const { return scaleBottom_; }
  QWidget* startLabel() const { return startLabel_; }
  QWidget* endLabel() const { return endLabel_; }

 private:
  void build();

  FindingChartState state_;
  QWidget* body_ = nullptr;
  TextLabel* title_ = nullptr;
  TextLabel* secondLine_ = nullptr;
  PowerChart* chart_ = nullptr;
  QWidget* blank_ = nullptr;
  TextLabel* scaleTop_ = nullptr;
  TextLabel* scaleBottom_ = nullptr;
  QWidget* startLabel_ = nullptr;
  QWidget* endLabel_ = nullptr;
};
