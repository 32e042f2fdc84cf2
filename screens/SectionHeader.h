#pragma once

#include <QString>

#include "design/TextStyle.h"
#include "screens/BaselineRow.h"

class TextLabel;

// The first line of a main-window section: its title in the window's title
// style, marked as a header for assistive tools, then a flexible gap of at
// least `minimumGap` and a trailing control or caption on the title's
// baseline.
class SectionHeader : public BaselineRow {
  Q_OBJECT

 public:
  static const TextStyle& titleStyle() { return TextStyle::rounded20Window; }

  // `trailingBaseline`: how far below its top the trailing widget's first
  // text baseline lies.
  SectionHeader(const QString& title, QWidget* trailing, double trailingBaseline, int minimumGap,
                QWidget* parent = nullptr);

  TextLabel* titleLabel() const { return title_; }

 private:
  SectionHeader(TextLabel* title, QWidget* trailing, double trailingBaseline, int minimumGap, QWidget* parent);

  TextLabel* title_;
};
