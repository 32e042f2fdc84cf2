#pragma once

#include <QWidget>

#include "design/TextStyle.h"

// Two widgets at either end of a row, on one first-text baseline, with a
// flexible gap of at least `minimumGap` between them. Each comes with how far
// below its top its first baseline lies; the one whose baseline is higher is
// lowered to the other's.
class BaselineRow : public QWidget {
  Q_OBJECT

 public:
  // How far below its top a single line of text in the style has its baseline.
  static double firstBaseline(const TextStyle& style);

  BaselineRow(QWidget* leading, double leadingBaseline, QWidget* trailing, double trailingBaseline, int minimumGap,
              QWidget* parent = nullptr);

  QWidget* leading() const { return leading_; }
  QWidget* trailing() const { return trailing_; }

 private:
  QWidget* leading_;
  QWidget* trailing_;
};
