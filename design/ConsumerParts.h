#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "design/Backdrop.h"
#include "design/Rows.h"
#include "design/WindowRows.h"
#include "design/WrappedText.h"

class TapArea;

// The room of a row's disclosure chevron, laid out but never drawn, so the
// header's titles and the process lines' figures line up with the rows'.
class ConsumerChevronSpace : public QWidget {
  Q_OBJECT

 public:
  explicit ConsumerChevronSpace(QWidget* parent = nullptr);
};

// The consumers list's column titles, over the rows' figure columns. One
// element for assistive tools.
class ConsumerListHeader : public QWidget {
  Q_OBJECT

 public:
  static constexpr int columnWidth = 76;
  static constexpr int spacing = 10;
  static constexpr int sidePadding = 8;

  explicit ConsumerListHeader(const QStringList& columns, QWidget* parent = nullptr);
};

// One consumer: icon, name and subtitle, a share bar, one or two figures and a
// chevron; expanded, an explanation and the consumer's process lines. A click
// anywhere on the main line calls onTap. One element for assistive tools.
class ConsumerRowView : public Backdrop {
  Q_OBJECT

 public:
  struct Fields {
    GroupIcon icon;
    QString name;
    QString subtitle;
    QString value;
    std::optional<QString> secondaryValue;
    double fraction = 0;
    bool isLeader = false;
    std::optional<QString> explanation;
    std::vector<SubRowValue> processes;
    bool isExpanded = false;
    bool isSelected = false;
    std::function<void()> onTap;
  };

  static constexpr double barWidth = 150;
  static constexpr double indent = 38;

  // The sentence that marks a part of the system; set apart in a quieter
  // colour when an explanation ends with it.
  static const QString& systemPartSentence();
  // The explanation as coloured runs: everything before a closing system-part
  // sentence in the label colour, then the sentence in the secondary colour;
  // any other text unchanged in the label colour.
  static std::vector<TextRun> explanationRuns(const QString& explanation);
  // The chevron shows only when there is something to unfold; it keeps its
  // room either way.
  static double chevronOpacity(bool hasExplanation, bool hasProcesses) {
    return hasExplanation || hasProcesses ? 1 : 0;
  }
  // The data outline when selected, expanded or not; never a fill.
  static RowBackground background(bool isSelected);

  explicit ConsumerRowView(Fields fields, QWidget* parent = nullptr);

  const Fields& fields() const { return fields_; }
  QWidget& mainLine() const;
  const ProportionBar& bar() const { return *bar_; }
  const DisclosureChevron& chevron() const { return *chevron_; }
  // The explanation's text, when shown.
  const WrappedText* explanationText() const { return explanation_; }
  std::vector<QWidget*> processLines() const { return lines_; }

 private:
  Fields fields_;
  TapArea* main_;
  ProportionBar* bar_;
  DisclosureChevron* chevron_;
  WrappedText* explanation_ = nullptr;
  std::vector<QWidget*> lines_;
};
