/*
 * Builds a padded column of children over a rounded card fill; children draw themselves.
 */
#include "design/Card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

Card::Card(const EdgeInsets& padding, double radius, double spacing, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(padding.toMargins());
  column_->setSpacing(int(std::lround(spacing)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::addWidget(QWidget* child) {
  // Expanding children get no alignment so the layout stretches them; others keep their hinted
  // width at the leading edge.
  const bool expands = (child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) != 0;
  column_->addWidget(child, 0, expands ? Qt::Alignment() : Qt::AlignLeading);
}

void Card::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  // Every surface (there is one, the window) fills its cards alike.
  painter.fillPath(shape, SurfaceFill::windowCard().color());
}
