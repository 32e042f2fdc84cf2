#pragma once

#include <QWidget>

#include "design/Surface.h"

class QVBoxLayout;

// The rounded, filled container the popover, the window's sections and the
// settings draw their blocks in: a column of children at the leading edge,
// padded, as wide as the space offered, over a rounded rectangle of the card
// fill. No border, no shadow.
class Card : public QWidget {
  Q_OBJECT

 public:
  explicit Card(const EdgeInsets& padding, double radius = Radius::card, double spacing = 0,
                QWidget* parent = nullptr);

  // Adds a child below the others. It keeps its own width at the leading edge,
  // unless it asks to expand horizontally.
  void addWidget(QWidget* child);

  const EdgeInsets& padding() const { return padding_; }
  double radius() const { return radius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  EdgeInsets padding_;
  double radius_;
  QVBoxLayout* column_;
};
