#pragma once

#include <QString>
#include <QWidget>

#include "design/TextStyle.h"

class TextLabel;

// The first line of a main-window section: its title in the window's title
// style, marked as a header for assistive tools, then a flexible gap of at
// least `minimumGap` and a trailing control or caption. The two sit on one
// first-text baseline.
class SectionHeader : public QWidget {
  Q_OBJECT

 public:
  static const TextStyle& titleStyle() { return TextStyle::rounded20Window; }
  // How far below its top a single line of text in the style has its baseline.
  static double firstBaseline(const TextStyle& style);

  // `trailingBaseline`: how far below its top the trailing widget's first
  // text baseline lies.
  SectionHeader(const QString& title, QWidget* trailing, double trailingBaseline, int minimumGap,
                QWidget* parent = nullptr);

  TextLabel* titleLabel() const { return title_; }
  QWidget* trailing() const { return trailing_; }

 private:
  TextLabel* title_;
  QWidget* trailing_;
};
