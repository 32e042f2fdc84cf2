#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "design/DesignColor.h"
#include "design/TextStyle.h"

// One day of the week chart: last week's and this week's value as fractions of
// the chart's scale. Its label names the day and tells the columns apart.
struct DayPair {
  QString label;
  std::optional<double> before;
  std::optional<double> now;
  bool isToday = false;
  QString accessibilityLabel;

  friend bool operator==(const DayPair&, const DayPair&) = default;
};

// This week against last week, one column per day: a bar for each week over
// the day's label. Each column is one element for assistive tools, read by its
// accessibility label only.
class PairedDayBars : public QWidget {
  Q_OBJECT

 public:
  static constexpr double barWidth = 12;
  static constexpr double barSpacing = 4;
  static constexpr double labelSpacing = 8;

  struct Bar {
    // An absent value leaves a clear slot, so the other bar keeps its place.
    bool isClear = false;
    double height = 0;

    friend bool operator==(const Bar&, const Bar&) = default;
  };

  // For a bar area `areaHeight` high: a present value is at least a 12 px
  // stub (a circle, also for 0, below 0 and not a number), at most the area.
  static Bar bar(std::optional<double> value, double areaHeight);
  static TextStyle labelStyle(bool isToday) { return TextStyle{11, isToday ? 600 : 400}; }
  static const DynamicColor& labelColor(bool isToday) {
    return isToday ? Palette::label() : Palette::secondaryLabel();
  }
  // Last week's bars and legend dot: `skeleton` on the card. Its own value
  // reaches only about 1.0:1 (dark) to 2.1:1 (light, increased contrast)
  // against the card, so a bar could vanish; in each appearance where it falls
  // short of 3:1 it takes the nearest lightness of its hue that reaches it.
  static const DynamicColor& beforeColor();
  // This week's bars and legend dot: `data`, which reaches 3:1 on the card.
  static const DynamicColor& nowColor() { return Palette::data(); }

  PairedDayBars(std::vector<DayPair> days, double height, QWidget* parent = nullptr);

  const std::vector<DayPair>& days() const { return days_; }
  // The columns, in the order of the days.
  std::vector<QWidget*> columns() const { return columns_; }

 private:
  std::vector<DayPair> days_;
  std::vector<QWidget*> columns_;
};

// One bar of a day: a capsule in the week's colour, or a clear slot.
class DayBar : public QWidget {
  Q_OBJECT

 public:
  DayBar(PairedDayBars::Bar bar, const DynamicColor& color, QWidget* parent = nullptr);

  const PairedDayBars::Bar& bar() const { return bar_; }
  const DynamicColor& color() const { return *color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PairedDayBars::Bar bar_;
  const DynamicColor* color_;
};

// A legend entry: a dot in a colour and its meaning.
class LegendDot : public QWidget {
  Q_OBJECT

 public:
  LegendDot(const QString& label, const DynamicColor& color, QWidget* parent = nullptr);
};
