#pragma once

#include <QWidget>

#include "design/DesignColor.h"

class QPainter;

// What lies behind a row or tile: a rounded rectangle, filled, outlined inside
// its edge, both or neither.
struct RowBackground {
  const DynamicColor* fill = nullptr;
  double fillOpacity = 1;
  const DynamicColor* border = nullptr;
  double borderOpacity = 1;
  double borderWidth = 0;
  double radius = 0;

  bool isEmpty() const { return fill == nullptr && border == nullptr; }
  void paint(QPainter& painter, const QRectF& rect) const;

  friend bool operator==(const RowBackground&, const RowBackground&) = default;
};

// A widget that paints a background behind its children, inset from its left
// and right edges.
class Backdrop : public QWidget {
  Q_OBJECT

 public:
  explicit Backdrop(QWidget* parent = nullptr) : QWidget(parent) {}

  void setBackground(const RowBackground& background, double horizontalInset = 0);
  const RowBackground& drawnBackground() const { return background_; }
  // The rectangle the background fills.
  QRectF backgroundRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RowBackground background_;
  double inset_ = 0;
};
