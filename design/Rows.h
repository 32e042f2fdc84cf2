#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "design/DesignColor.h"
#include "design/LineText.h"
#include "design/StrokeStyle.h"
#include "design/TextStyle.h"

class SparklineView;

// The icon of an app or group: its icon image, or a symbol name. Images are
// equal by their pixels; an image never equals a symbol.
struct GroupIcon {
  std::variant<QImage, std::string> value;

  static GroupIcon image(QImage image) { return {std::move(image)}; }
  static GroupIcon symbol(std::string name) { return {std::move(name)}; }

  const QImage* imageValue() const { return std::get_if<QImage>(&value); }
  const std::string* symbolName() const { return std::get_if<std::string>(&value); }

  friend bool operator==(const GroupIcon&, const GroupIcon&) = default;
};

// A GroupIcon in a square: a symbol at nine tenths of the side in the
// secondary label colour, or the image scaled smoothly to the square (its
// corners rounded by cornerRadius). Hidden from assistive tools.
class GroupIconView : public QWidget {
  Q_OBJECT

 public:
  GroupIconView(GroupIcon icon, double size, double cornerRadius = 0, QWidget* parent = nullptr);

  // The glyph's size for a square of that side.
  static double glyphSize(double size) { return size * 0.9; }

  const GroupIcon& icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GroupIcon icon_;
  double size_;
  double cornerRadius_;
};

// A symbol centred in a filled circle, in one of four colour pairs. Hidden
// from assistive tools.
class IconCircle : public QWidget {
  Q_OBJECT

 public:
  enum class Tone { neutral, data, warning, cardOnWarning };

  struct Colors {
    const DynamicColor* glyph = nullptr;
    const DynamicColor* fill = nullptr;

    friend bool operator==(const Colors&, const Colors&) = default;
  };

  // The same on every card surface.
  static Colors colors(Tone tone);

  IconCircle(std::string symbol, Tone tone, double size, double glyph, QWidget* parent = nullptr);

  const std::string& symbol() const { return symbol_; }
  Tone tone() const { return tone_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  Tone tone_;
  double size_;
  double glyph_;
};

// The disclosure chevron of the rows, 10 px semibold in the secondary label
// colour, pointing right or, expanded, down; it may be invisible and still
// take its place. Hidden from assistive tools. The turn is not animated.
class DisclosureChevron : public QWidget {
  Q_OBJECT

 public:
  static constexpr double size = 10;

  // A quarter turn when expanded.
  static double angle(bool expanded) { return expanded ? 90 : 0; }

  explicit DisclosureChevron(bool expanded = false, double opacity = 1, QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  double opacity() const { return opacity_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool expanded_;
  double opacity_;
};

// A figure with its unit after it on the same baseline, 3 apart: the figure
// shrinks (down to its minimum scale) before it is cut, the unit never.
class FigureLine : public QWidget {
  Q_OBJECT

 public:
  struct Unit {
    QString text;
    TextStyle style;
    const DynamicColor* color = nullptr;

    friend bool operator==(const Unit&, const Unit&) = default;
  };

  FigureLine(const QString& value, const LineTextLook& valueLook, std::optional<Unit> unit, QWidget* parent = nullptr);

  const QString& value() const { return value_; }
  const LineTextLook& valueLook() const { return look_; }
  const std::optional<Unit>& unit() const { return unit_; }
  // The figure as drawn at the current width.
  LineTextFit::Fit valueFit() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double unitWidth() const;

  QString value_;
  LineTextLook look_;
  std::optional<Unit> unit_;
};

// A rounded bar that shows a share: the track over the full width and the
// fill from the leading edge. Hidden from assistive tools.
class ProportionBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr double height = 8;
  // The narrowest fill, so an empty share still shows a pill.
  static constexpr double minimumFill = 8;

  // The fill's width on a track of width w: the share of w, at most all of it,
  // never less than the minimum pill; a share of 0 or less, or not a number,
  // is the minimum pill.
  static double fillWidth(double width, double fraction);
  // The leading row's fill is drawn at full strength.
  static double fillOpacity(bool isLeader) { return isLeader ? 1.0 : 0.55; }

  ProportionBar(double fraction, bool isLeader, QWidget* parent = nullptr);

  double fraction() const { return fraction_; }
  bool isLeader() const { return isLeader_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_;
  bool isLeader_;
};

// One app of the popover's energy list: icon, name, an optional chip, the
// trend line and the figure. One element for assistive tools.
class PopoverGroupRow : public QWidget {
  Q_OBJECT

 public:
  enum class Emphasis { top, normal, rest };

  struct Fields {
    GroupIcon icon;
    QString name;
    std::optional<QString> chip;
    std::vector<double> sparkline;
    int slotCount = 0;
    double scale = 1;
    std::optional<double> usual;
    QString value;
    Emphasis emphasis = Emphasis::normal;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // The trend line's opacity; nothing else in the row depends on the emphasis.
  static double sparklineOpacity(Emphasis emphasis);

  explicit PopoverGroupRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  const SparklineView& sparklineView() const { return *sparkline_; }

  // Takes new fields in place when the icon, name and chip stay (the figures
  // change with every reading); false, and nothing changed, otherwise.
  bool updateFigures(Fields fields);

 private:
  void showFigures();

  Fields fields_;
  SparklineView* sparkline_;
  LineText* value_;
};

// One attention item: a symbol badge, a title of up to two lines, an optional
// figure and an optional chevron. One element for assistive tools.
class AttentionRow : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    std::string symbol;
    QString title;
    std::optional<QString> value;
    IconCircle::Tone tone = IconCircle::Tone::neutral;
    bool showsDisclosure = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // Neutral items show their figure quietly, all others as a warning.
  static const DynamicColor& valueColor(IconCircle::Tone tone);

  explicit AttentionRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};

// How a tappable row shows that it is pressed or under the pointer: a rounded
// highlight behind the row, reaching `outset` past it on the left and right.
struct RowButtonStyle {
  double outset = 0;

  static constexpr double radius = 10;

  // Full while pressed, 0.6 while hovered, invisible otherwise.
  static double highlightOpacity(bool pressed, bool hovered);

  friend bool operator==(const RowButtonStyle&, const RowButtonStyle&) = default;
};

// A row as a button in the RowButtonStyle: the whole frame, gaps included,
// takes clicks and hover. Qt cannot paint outside a widget, so the button is
// the row widened by the outset on each side; screens let it reach into their
// padding by that much.
class RowButton : public QAbstractButton {
  Q_OBJECT

 public:
  RowButton(QWidget* row, RowButtonStyle style, QWidget* parent = nullptr);

  bool isHovered() const { return hovered_; }
  double highlightOpacity() const { return RowButtonStyle::highlightOpacity(isDown(), hovered_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  RowButtonStyle style_;
  bool hovered_ = false;
};

// A figure with an optional unit after it, on one baseline; the unit is
// semibold, rounded when the figure's style is. One element for assistive
// tools. The figure changes without an animation.
class ValueWithUnit : public FigureLine {
  Q_OBJECT

 public:
  static TextStyle unitStyle(const TextStyle& valueStyle, double unitSize) {
    return TextStyle{unitSize, 600, valueStyle.rounded};
  }

  ValueWithUnit(const QString& value, const std::optional<QString>& unit, const TextStyle& style, double unitSize,
                QWidget* parent = nullptr);
};

// The caption under a chart: the start label, a dotted line, the end label.
// The two labels are read on their own; the line is not read.
class ChartCaption : public QWidget {
  Q_OBJECT

 public:
  // Round dots 4.5 apart in the track colour, as in the range captions.
  static StrokeStyle lineStroke();
  static constexpr double lineHeight = 1.5;

  ChartCaption(const QString& start, const QString& end, QWidget* parent = nullptr);
};

// The caption's dotted line: from the left edge to the right edge at half the
// height.
class ChartCaptionLine : public QWidget {
  Q_OBJECT

 public:
  explicit ChartCaptionLine(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A name and a figure over a bar of the row's share. One element for
// assistive tools; screens give it their own label with
// AccessibleElement::setLabel.
class PopoverBarRow : public QWidget {
  Q_OBJECT

 public:
  struct Fields {
    GroupIcon icon;
    QString name;
    QString value;
    double fraction = 0;
    bool isLeader = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  explicit PopoverBarRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  const ProportionBar& bar() const { return *bar_; }

 private:
  Fields fields_;
  ProportionBar* bar_;
};

// Shorthands for the system font at a size and weight, which rows use for
// everything that is not a big figure.
inline TextStyle systemFont(double size, int weight = 400) { return TextStyle{size, weight}; }
inline constexpr int regularWeight = 400;
inline constexpr int mediumWeight = 500;
inline constexpr int semiboldWeight = 600;
