#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "design/Backdrop.h"
#include "design/Rows.h"

class TapArea;

// One process line under a group: identified by `id` within its group, though
// the lines are laid out in list order and never looked up by it.
struct SubRowValue {
  QString id;
  QString name;
  QString value;
  // Shown by the consumer rows only.
  std::optional<QString> secondaryValue;

  friend bool operator==(const SubRowValue&, const SubRowValue&) = default;
};

// One expandable app row of the window's Now list: the main row and, expanded,
// the app's process lines. A click anywhere on the main row calls onTap; the
// screen keeps the expanded and selected flags and builds the row again.
class GroupRow : public Backdrop {
  Q_OBJECT

 public:
  struct Fields {
    GroupIcon icon;
    bool isTop = false;
    QString name;
    std::optional<QString> meta;
    std::optional<QString> chip;
    std::vector<double> sparkline;
    int slotCount = 0;
    double scale = 1;
    std::optional<double> usual;
    QString value;
    std::vector<SubRowValue> subRows;
    bool isExpanded = false;
    bool isSelected = false;
    std::function<void()> onTap;
  };

  static constexpr double mainRowHeight = 40;
  static constexpr double processLineHeight = 24;
  static constexpr double linesBottomPadding = 6;
  static constexpr double backgroundInset = 8;

  // A symbol icon of a top row is drawn in the data tone.
  static IconCircle::Tone iconTone(bool isTop) { return isTop ? IconCircle::Tone::data : IconCircle::Tone::neutral; }
  // What activating the row does; empty when it has no processes to show.
  static QString hint(bool hasSubRows, bool isExpanded);
  // The open fill when expanded, the data outline when selected, else nothing.
  static RowBackground background(bool isExpanded, bool isSelected);

  explicit GroupRow(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  QWidget& mainRow() const;
  // The process lines, in list order; empty while collapsed.
  std::vector<QWidget*> processLines() const { return lines_; }

 private:
  Fields fields_;
  TapArea* main_;
  std::vector<QWidget*> lines_;
};

// A small figure tile: caption, figure with its unit, an optional detail line.
// One element for assistive tools.
class MiniTile : public Backdrop {
  Q_OBJECT

 public:
  struct Fields {
    QString label;
    QString value;
    std::optional<QString> unit;
    std::optional<QString> detail;
    bool isElevated = false;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // An elevated figure is drawn in the warning colour; nothing else changes.
  static const DynamicColor& valueColor(bool isElevated) { return isElevated ? Palette::warn() : Palette::label(); }

  explicit MiniTile(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }

 private:
  Fields fields_;
};

// The notice shown while something keeps the computer awake. One element for
// assistive tools.
class AwakeNoticeView : public Backdrop {
  Q_OBJECT

 public:
  AwakeNoticeView(const QString& title, const QString& detail, QWidget* parent = nullptr);
};
