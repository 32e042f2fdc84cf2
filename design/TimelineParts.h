#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "design/Backdrop.h"
#include "design/Chip.h"
#include "design/DesignColor.h"
#include "design/TextStyle.h"

// A card with a symbol label, one large figure with its unit, an optional chip
// and an optional vertical gauge at the right. One element for assistive
// tools.
class StatTile : public Backdrop {
  Q_OBJECT

 public:
  struct Fields {
    std::string symbol;
    QString label;
    QString value;
    // May be empty.
    QString unit;
    std::optional<QString> chipText;
    Chip::Kind chipKind = Chip::Kind::neutral;
    std::optional<double> gauge;
    const DynamicColor* gaugeColor = &Palette::data();

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  static constexpr double gaugeHeight = 76;
  // The figure shrinks to this share of its size before it is cut.
  static constexpr double figureMinimumScale = 0.7;

  explicit StatTile(Fields fields, QWidget* parent = nullptr);

  // The columns of a grid of `count` tiles that holds up to `most` to a row:
  // a row is never wider than the tiles there are (at least one column).
  static int columns(int most, size_t count);

  const Fields& fields() const { return fields_; }
  // The figure column (label, figure, chip).
  QWidget& figureColumn() const { return *column_; }

 private:
  Fields fields_;
  QWidget* column_;
};

// One line of a vertical event list: the time, a rail with a coloured dot and
// the event's texts. Rails of consecutive rows meet; the last row draws no
// rail below its dot. One element for assistive tools.
class EventRow : public QWidget {
  Q_OBJECT

 public:
  enum class Dot { data, warn, neutral };

  struct Fields {
    std::optional<QString> time;
    bool isNow = false;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> chip;
    Dot dot = Dot::neutral;
    bool isLast = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  static constexpr double timeWidth = 40;
  static constexpr double railWidth = 14;
  static constexpr double spacing = 8;
  static constexpr double railTop = 12;
  static constexpr double dotSize = 10;
  static constexpr double dotTop = 3;

  static const DynamicColor& dotColor(Dot dot);
  // The time is semibold and in the label colour for the current moment.
  static TextStyle timeStyle(bool isNow) { return TextStyle{12, isNow ? 600 : 400}; }
  static const DynamicColor& timeColor(bool isNow) { return isNow ? Palette::label() : Palette::secondaryLabel(); }
  // The space below the texts, which the rail runs through to meet the next dot.
  static double bottomPadding(bool isLast) { return isLast ? 0 : 14; }

  explicit EventRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  // The rail column's rectangle in the row, and the rail's, when drawn.
  QRectF railColumn() const;
  std::optional<QRectF> rail() const;
  QWidget& timeColumn() const { return *time_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Fields fields_;
  QWidget* time_;
};

// A small pill with a symbol and a one-line text, placed on the timeline's
// lanes. One element for assistive tools.
class EventCapsule : public QWidget {
  Q_OBJECT

 public:
  enum class Tone { finding, crash, neutral };

  struct Widths {
    double ideal = 0;
    double minimum = 0;

    friend bool operator==(const Widths&, const Widths&) = default;
  };

  struct Colors {
    const DynamicColor* symbol = nullptr;
    const DynamicColor* fill = nullptr;

    friend bool operator==(const Colors&, const Colors&) = default;
  };

  static constexpr double capsuleHeight = 28;
  // Padding, symbol and spacing around the text.
  static constexpr double chrome = 47;

  // The text's font: 12 px medium.
  static TextStyle textStyle() { return TextStyle{12, 500}; }
  // The ideal width (the text measured in its font, rounded up, plus the
  // padding, symbol and spacing) and the minimum width (no text at all).
  static Widths widths(const QString& text);
  static Colors colors(Tone tone);

  EventCapsule(std::string symbol, const QString& text, Tone tone, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  QString text_;
  Tone tone_;
};

// Places capsules on a few lanes without overlap: first fit, in the order
// given.
namespace CapsuleLanes {

struct Item {
  double start = 0;
  double end = 0;
  double idealWidth = 0;

  friend bool operator==(const Item&, const Item&) = default;
};

struct Placement {
  // The item's position in the input.
  int index = 0;
  int lane = 0;
  double x = 0;
  double width = 0;

  friend bool operator==(const Placement&, const Placement&) = default;
};

// Each item is as wide as its span, its ideal width and the minimum allow, at
// most the plot; it starts at its start, moved left to end inside the plot.
// It goes into the first lane whose last capsule ends at least `gap` before
// it, else into a new lane while fewer than maxLanes are open, else it is
// dropped. Placements are in input order.
std::vector<Placement> place(const std::vector<Item>& items, int maxLanes, double plotWidth, double gap,
                             double minWidth);

}  // namespace CapsuleLanes
