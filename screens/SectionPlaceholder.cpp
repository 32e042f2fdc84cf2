/*
 * Builds a section's notice as one card holding a neutral icon circle, a title and a message,
 * placed in a ScreenScroll with no background-tap handler.
 */
#include "screens/SectionPlaceholder.h"

#include "design/Card.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"

namespace {

Card* placeholderCard(const std::string& systemImage, TextLabel* title, TextLabel* message) {
  auto* card = new Card(EdgeInsets::symmetric(28, 28), 18, 10);
  card->addWidget(new IconCircle(systemImage, IconCircle::Tone::neutral, 46, 20));
  // An expanding width lets both labels take the card's full width, so long text wraps instead of
  // widening the card.
  for (TextLabel* text : {title, message}) {
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->addWidget(text);
  }
  return card;
}

}  // namespace

SectionPlaceholder::SectionPlaceholder(const std::string& title, const std::string& message,
                                       const std::string& systemImage, QWidget* parent)
    : SectionPlaceholder(ContentText::label(title, TextStyle::rounded20Window, Palette::label()),
                         ContentText::label(message, TextStyle::regular13, Palette::secondaryLabel()), systemImage,
                         parent) {}

// The delegating constructor makes the labels first, so the same pointers reach both the card and
// the accessor fields.
SectionPlaceholder::SectionPlaceholder(TextLabel* title, TextLabel* message, const std::string& systemImage,
                                       QWidget* parent)
    : ScreenScroll(placeholderCard(systemImage, title, message), {}, parent), title_(title), message_(message) {}
