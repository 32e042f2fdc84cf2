/*
 * Lays out a StateMessage as a card: a warning icon circle, aligned to the top, beside a column
 * with the title and, when there is message text, the message below it. The card keeps its own
 * copy of the message, and the accessors return the label pointers kept here.
 */
#include "screens/NoticeCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/AccessibleElement.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"

NoticeCard::NoticeCard(const StateMessage& message, QWidget* parent)
    : Card({14, 16, 14, 16}, 18, 6, parent), message_(message) {
  AccessibleElement::combine(*this);
  auto* row = new QWidget;
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(10);
  rowLayout->addWidget(new IconCircle(message_.systemImage, IconCircle::Tone::warning, 28, 14), 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  title_ = ContentText::label(message_.title, TextStyle::semibold13, Palette::label());
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column->addWidget(title_);
  // Without message text no label is made, so text_ stays null and messageLabel() returns null.
  if (!message_.message.empty()) {
    text_ = ContentText::label(message_.message, TextStyle::regular12, Palette::secondaryLabel());
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(text_);
  }
  // Stretch 1 gives the column all the width the icon leaves.
  rowLayout->addLayout(column, 1);
  addWidget(row);
}
