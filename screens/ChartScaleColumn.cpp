/*
 * Builds the chart's value scale: a fixed-height column with the given top label and "0" at the
 * bottom, both aligned to the trailing edge and pushed apart by a stretch. The column is hidden
 * from accessibility.
 */
#include "screens/ChartScaleColumn.h"

#include "design/Accessibility.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"

ChartScaleColumn::ChartScaleColumn(const std::string& top, int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  Accessibility::hide(*this);
  auto* column = RowLayout::column(this, 0);
  top_ = ContentText::label(top, TextStyle::regular11, Palette::secondaryLabel());
  bottom_ = ContentText::label("0", TextStyle::regular11, Palette::secondaryLabel());
  // A fixed vertical policy keeps each label at its text height, so the stretch takes all the
  // spare height between them.
  for (TextLabel* label : {top_, bottom_}) {
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
  }
  column->addWidget(top_, 0, Qt::AlignTrailing);
  column->addStretch(1);
  column->addWidget(bottom_, 0, Qt::AlignTrailing);
}
