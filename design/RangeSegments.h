#pragma once

#include <QAbstractButton>
#include <QPainterPath>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "design/Binding.h"
#include "design/StrokeStyle.h"
#include "design/TextStyle.h"

class RangeSegmentsControl;
class TextLabel;

// One segment of a range control: a button that draws its short label and
// reports whether it is the selected one.
class RangeSegmentButton : public QAbstractButton {
  Q_OBJECT

 public:
  RangeSegmentButton(RangeSegmentsControl& control, int index, const QString& label);

  const QString& label() const { return label_; }
  bool isSelected() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& position) const override;

 private:
  RangeSegmentsControl& control_;
  int index_;
  QString label_;
};

// The compact segmented control for a time range or a similar small choice:
// short labels on a capsule track, and a knob behind the selected one that
// slides to a newly selected label. It works on segment indexes; RangeSegments
// below ties them to the caller's own identifiers.
class RangeSegmentsControl : public QWidget {
  Q_OBJECT

 public:
  enum class Size { caption, header };

  struct Segment {
    QString label;
    // The hover help, also what assistive tools read for the segment.
    QString help;
  };

  // The sizes of each control size.
  struct Metrics {
    TextStyle label;
    double minimumWidth = 0;
    double minimumHeight = 0;
    // Around the row of segments, on all four sides.
    double padding = 0;
  };
  static Metrics metrics(Size size);
  static constexpr double segmentSpacing = 2;
  static constexpr double labelPadding = 8;

  // The knob's slide: a damped spring of 0.2 s response and 0.85 damping.
  static constexpr int knobDuration = 200;
  static QEasingCurve knobEasing();

  // `selectedIndex` reads which segment the caller's selection names, if any;
  // `choose` writes a segment's value to it.
  RangeSegmentsControl(std::vector<Segment> segments, std::function<std::optional<int>()> selectedIndex,
                       std::function<void(int)> choose, const QString& accessibilityLabel, Size size,
                       QWidget* parent = nullptr);

  Size controlSize() const { return size_; }
  int count() const { return int(buttons_.size()); }
  RangeSegmentButton* segment(int index) const { return buttons_.at(size_t(index)); }
  std::optional<int> selectedIndex() const;
  // Where the knob is drawn now: mid-slide while it moves, none when the
  // selection names no segment.
  std::optional<QRectF> knobRect() const;
  QVariantAnimation& knobAnimation() { return knob_; }

  // Reads the selection again after the caller changed it; the knob slides
  // to its segment.
  void refresh();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class RangeSegmentButton;
  void chose(int index);
  void moveKnob(bool animated);

  std::function<std::optional<int>()> selectedIndex_;
  std::function<void(int)> choose_;
  Size size_;
  std::vector<RangeSegmentButton*> buttons_;
  // The segment the knob last went to.
  std::optional<int> knobIndex_;
  QVariantAnimation knob_;
};

// A range control over the caller's identifier type: the selection is a
// binding to an identifier, and a segment is selected when its id equals it.
template <typename Id>
struct RangeSegments {
  using Size = RangeSegmentsControl::Size;

  struct Item {
    Id id;
    QString label;
    QString help;

    friend bool operator==(const Item&, const Item&) = default;
  };

  static RangeSegmentsControl* make(const std::vector<Item>& items, Binding<Id> selection,
                                    const QString& accessibilityLabel, Size size, QWidget* parent = nullptr) {
    auto ids = std::make_shared<std::vector<Id>>();
    std::vector<RangeSegmentsControl::Segment> segments;
    for (const Item& item : items) {
      ids->push_back(item.id);
      segments.push_back({item.label, item.help});
    }
    auto selectedIndex = [ids, get = selection.get]() -> std::optional<int> {
      const Id current = get();
      for (size_t index = 0; index < ids->size(); ++index) {
        if ((*ids)[index] == current) {
          return int(index);
        }
      }
      return std::nullopt;
    };
    auto choose = [ids, set = selection.set](int index) { set((*ids)[size_t(index)]); };
    return new RangeSegmentsControl(std::move(segments), selectedIndex, choose, accessibilityLabel, size, parent);
  }
};

// A chart's caption line: the start label, a rule, a control, a rule and the
// end label, 8 apart. The rules are dotted lines or plain space and share the
// free width equally.
class RangeCaption : public QWidget {
  Q_OBJECT

 public:
  RangeCaption(const QString& start, const QString& end, bool dotted, bool emphasizesEnd, QWidget* control,
               QWidget* parent = nullptr);

  // One straight line from the left edge's middle to the right edge's middle.
  static QPainterPath dottedLine(const QRectF& rect);
  // 1.5 wide with round caps, so each 0.5 long dash is a dot, 4.5 apart.
  static StrokeStyle dottedStroke();
  static constexpr double ruleHeight = 1.5;

  TextLabel* startLabel() const { return start_; }
  TextLabel* endLabel() const { return end_; }
  QWidget* control() const { return control_; }

 private:
  TextLabel* start_;
  TextLabel* end_;
  QWidget* control_;
};
