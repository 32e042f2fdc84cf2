#pragma once

#include <string>
#include <vector>

#include "design/Card.h"
#include "ui/foundations/content/UsingEnergyContent.h"

class PopoverGroupRow;
class TextLabel;

// The popover's "Using energy now" card: the title with its unit chip, the
// placeholder while there is one, a row per app with its trend line and
// figure, and the footnote.
class UsingEnergyCard : public Card {
  Q_OBJECT

 public:
  explicit UsingEnergyCard(UsingEnergyContent content, QWidget* parent = nullptr);

  const UsingEnergyContent& content() const { return content_; }

  // Shows new content in place when only the rows' figures changed (each
  // reading changes them), so the card is not built and laid out anew; false,
  // and nothing changed, when anything else differs.
  bool updateFigures(UsingEnergyContent content);

  // The header of the popover's list cards: the title in rounded 15 pt, a
  // flexible space and the unit chip, with `bottomPadding` under it.
  static QWidget* header(const std::string& title, const std::string& unitChip, int bottomPadding);

 private:
  UsingEnergyContent content_;
  std::vector<PopoverGroupRow*> rows_;
};
