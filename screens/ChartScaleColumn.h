#pragma once

#include <QWidget>

#include <string>

class TextLabel;

// The watt scale beside a section's power chart: the top figure above, "0"
// at the bottom, trailing-aligned in the 11 px secondary text, as high as the
// chart. Hidden from assistive tools; the chart's own label says the range.
class ChartScaleColumn : public QWidget {
  Q_OBJECT

 public:
  ChartScaleColumn(const std::string& top, int height, QWidget* parent = nullptr);

  TextLabel* topLabel() const { return top_; }
  TextLabel* bottomLabel() const { return bottom_; }

 private:
  TextLabel* top_;
  TextLabel* bottom_;
};
