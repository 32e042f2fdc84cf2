/*
 * Puts one secondary-colour line of text in a padded card, stretched across the card's full width.
 */
#include "screens/LoadingCard.h"

#include "design/TextLabel.h"
#include "screens/ContentText.h"

LoadingCard::LoadingCard(const std::string& text, QWidget* parent) : Card({14, 16, 14, 16}, 18, 10, parent) {
  text_ = ContentText::label(text, TextStyle::regular13, Palette::secondaryLabel());
  text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(text_);
}
