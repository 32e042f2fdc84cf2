/*
 * Builds the card for the moment selected on the Timeline chart. The constructor always adds the
 * header first, then either the placeholder alone, or the bar rows followed by the optional
 * footnote. Each bar row comes from one content row and carries that row's label for assistive
 * tools. header() stacks the title and subtitle into one combined accessible element and adds the
 * Clear button and an Esc shortcut, both calling clear. It then shifts either the button or the
 * texts so that their first baselines line up.
 */
#include "screens/TimelineMomentCard.h"

#include <QFontMetricsF>
#include <QShortcut>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/LineText.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/TextLabel.h"
#include "screens/AppIcons.h"
#include "screens/CapsuleButton.h"
#include "screens/ContentText.h"

namespace {

const TextStyle titleStyle = TextStyle::rounded17;
const TextStyle subtitleStyle = TextStyle::regular12;

// A new Look is built on each call; header() calls it once for the button and again for the
// baseline, so both read the same padding and font.
CapsuleButton::Look clearLook() {
  CapsuleButton::Look look;
  look.text = TextStyle{11, 500};
  look.ink = &Palette::label();
  look.leadingSymbol = "xmark";
  look.symbolSize = 8;
  look.spacing = 4;
  look.verticalPadding = 3;
  look.horizontalPadding = 9;
  return look;
}

// Uses the app's own icon when appIcon finds one for the bundle id, else the row's symbol.
GroupIcon rowIcon(const BarRowContent& row) {
  if (std::optional<QImage> image = appIcon(row.bundleID)) {
    return GroupIcon::image(std::move(*image));
  }
  return GroupIcon::symbol(row.symbol);
}

}  // namespace

TimelineMomentCard::TimelineMomentCard(TimelineMomentContent moment, std::function<void()> clear, QWidget* parent)
    : Card({18, 16, 18, 16}, 18, 14, parent), moment_(std::move(moment)) {
  AccessibleElement::contain(*this);
  addWidget(header(clear));
  // With a placeholder the card stops here: rows_ stays empty and no footnote is added, even when
  // the content has one.
  if (moment_.placeholder) {
    placeholder_ = ContentText::secondaryLabel(*moment_.placeholder, subtitleStyle);
    addWidget(placeholder_);
    return;
  }
  auto* list = new QWidget;
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(list, 12);
  for (const BarRowContent& content : moment_.rows) {
    auto* row = new PopoverBarRow({rowIcon(content), ContentText::text(content.name), ContentText::text(content.value),
                                   content.fraction, content.isLeader});
    AccessibleElement::setLabel(*row, ContentText::text(content.accessibilityLabel));
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(row);
    rows_.push_back(row);
  }
  // With no rows the list has no parent, so it is freed instead of added.
  if (!rows_.empty()) {
    addWidget(list);
  } else {
    delete list;
  }
  if (moment_.footnote) {
    footnote_ = ContentText::secondaryLabel(*moment_.footnote, TextStyle::regular11);
    addWidget(footnote_);
  }
}

QWidget* TimelineMomentCard::header(const std::function<void()>& clear) {
  auto* header = new QWidget;
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(header, 0);

  heading_ = new QWidget;
  heading_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  AccessibleElement::combine(*heading_);
  AccessibleElement::setLabel(*heading_, ContentText::text(moment_.accessibilityLabel));
  auto* texts = RowLayout::column(heading_, 3);
  texts->addWidget(new LineText(ContentText::text(moment_.title), {titleStyle, &Palette::label(), true, Qt::ElideRight}));
  // The subtitle's figures are read whole: it wraps where it does not fit.
  if (moment_.subtitle) {
    subtitle_ = new TextLabel(ContentText::text(*moment_.subtitle), subtitleStyle, Palette::secondaryLabel());
    subtitle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(subtitle_);
  }

  clearButton_ = new CapsuleButton(QStringLiteral("Clear"), clearLook(), clear);
  clearButton_->setToolTip(QStringLiteral("Clears the selected moment (Esc)"));
  clearButton_->setAccessibleName(QStringLiteral("Clear the selected moment"));
  // Esc is the button's own key: it works only while the card is on screen.
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), clearButton_);
  escape_->setContext(Qt::WindowShortcut);
  // The check is there because clear may be empty; the Clear button is handed the same function.
  connect(escape_, &QShortcut::activated, clearButton_, [clear] {
    if (clear) {
      clear();
    }
  });

  // The title's first baseline and the button's text baseline on one line.
  const double titleBaseline = QFontMetricsF(titleStyle.font()).ascent();
  // For example, a title ascent of 16 against 3 + 10 for the button gives a shift of 3, which
  // becomes the button box's top margin; a shift of −2 instead pads the texts down by 2 and leaves
  // the button box unpadded.
  const double buttonBaseline = clearLook().verticalPadding + QFontMetricsF(clearLook().text.font()).ascent();
  const int shift = int(std::lround(titleBaseline - buttonBaseline));
  // Both sides are top-aligned, so each top margin moves only the side it pads; the heading's
  // stretch of 1 gives it all spare width.
  row->addWidget(heading_, 1, Qt::AlignTop);
  row->addSpacing(8);
  auto* buttonBox = new QWidget;
  RowLayout::column(buttonBox, 0, QMargins(0, std::max(shift, 0), 0, 0))->addWidget(clearButton_);
  if (shift < 0) {
    texts->setContentsMargins(0, -shift, 0, 0);
  }
  row->addWidget(buttonBox, 0, Qt::AlignTop);
  return header;
}
