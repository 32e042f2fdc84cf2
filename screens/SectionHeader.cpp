/*
 * Builds a section header row: the title label is made here and passed, with its first baseline,
 * to BaselineRow so the trailing widget lines up with it.
 */
#include "screens/SectionHeader.h"

#include "design/AccessibleElement.h"
#include "design/TextLabel.h"

namespace {

TextLabel* makeTitle(const QString& title) {
  auto* label = new TextLabel(title, SectionHeader::titleStyle(), Palette::label());
  AccessibleElement::text(*label);
  AccessibleElement::setTraits(*label, {.header = true});
  label->setAccessibleName(title);
  // A fixed policy keeps the title at its text size and leaves the spare width to the gap.
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

}  // namespace

SectionHeader::SectionHeader(const QString& title, QWidget* trailing, double trailingBaseline, int minimumGap,
                             QWidget* parent)
    : SectionHeader(makeTitle(title), trailing, trailingBaseline, minimumGap, parent) {}

// The private constructor takes the label already made, so title_ can keep it after the base class
// receives it.
SectionHeader::SectionHeader(TextLabel* title, QWidget* trailing, double trailingBaseline, int minimumGap,
                             QWidget* parent)
    : BaselineRow(title, firstBaseline(titleStyle()), trailing, trailingBaseline, minimumGap, parent), title_(title) {}
