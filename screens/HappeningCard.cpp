/*
 * Builds the "Happening now" card from a list of items: one row per item that opens its finding, a
 * divider between rows, and an analyze button below each row. Items, actions and the reset timer
 * are stored so that later clicks can look up an item by index. An analyze click that returns
 * copied text swaps that button for one titled with the text, and a timer later swaps it back. A
 * per-button counter makes only the newest of overlapping copies restore the title. With no items,
 * the card holds just the heading and a quiet line.
 */
#include "screens/HappeningCard.h"

#include <QBoxLayout>

#include "design/Backdrop.h"
#include "design/Buttons.h"
#include "design/RowLayout.h"
#include "design/Rows.h"
#include "design/Symbols.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"
#include "ui/foundations/agent/PromptCopied.h"

namespace {

// How far a row button widens itself beyond its content on each side; the other margins use the
// same value so that everything lines up.
constexpr double rowOutset = 8;

TextLabel* wrapping(const std::string& text, const TextStyle& style, const DynamicColor& color) {
  TextLabel* label = ContentText::label(text, style, color);
  // Expanding width lets the label take the card's full width and wrap within it, instead of
  // staying at its one-line size.
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

Backdrop* divider() {
  auto* line = new Backdrop;
  line->setBackground({.fill = &Palette::trackOnGlass()});
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

// The title over the wrapped detail, then the chevron on the first line.
QWidget* rowLabel(const HappeningItem& item) {
  auto* label = new QWidget;
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(label, 6);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(wrapping(item.title, TextStyle::semibold13, Palette::label()));
  texts->addWidget(wrapping(item.detail, TextStyle::regular12, Palette::secondaryLabel()));
  row->addLayout(texts, 1);
  auto* chevron = new SymbolView("chevron.right", 10, Palette::secondaryLabel(), FontWeight::semibold);
  // Beside the title's first line.
  row->addWidget(chevron, 0, Qt::AlignTop);
  return label;
}

// The card's padding less the row button's outset: the button widens itself
// by the outset, and everything else gets it back as a margin.
constexpr double sidePadding = 16 - rowOutset;

QWidget* inset(QWidget* child) {
  auto* frame = new QWidget;
  frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // With rowOutset 8 and the card's side padding of 8, inset content sits 16 from the card edge,
  // the same as the row button's content after its 8 outset.
  const int by = int(rowOutset);
  RowLayout::column(frame, 0, QMargins(by, 0, by, 0))->addWidget(child);
  return frame;
}

}  // namespace

HappeningCard::HappeningCard(std::vector<HappeningItem> items, NowActions actions, QWidget* parent, ResetTimer timer)
    : Card({14, sidePadding, 14, sidePadding}, 18, 12, parent),
      items_(std::move(items)),
      actions_(std::move(actions)),
      timer_(std::move(timer)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  addWidget(inset(wrapping("Happening now", TextStyle::rounded17, Palette::label())));
  // Returns before any rows are built, so the rows, buttons, dividers and counters all stay empty.
  if (items_.empty()) {
    emptyLine_ = wrapping("Nothing needs attention right now.", TextStyle::regular12, Palette::secondaryLabel());
    addWidget(inset(emptyLine_));
    return;
  }
  for (const HappeningItem& item : items_) {
    // Checked before this item's row is added, so a divider goes before every row but the first.
    if (!rows_.empty()) {
      dividers_.push_back(divider());
      addWidget(inset(dividers_.back()));
    }
    auto* block = new QWidget;
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = RowLayout::column(block, 8);

    auto* row = new RowButton(rowLabel(item), RowButtonStyle{rowOutset});
    row->setToolTip(QStringLiteral("Opens this finding in Findings"));
    row->setCursor(Qt::PointingHandCursor);
    // Copied so the click handler keeps this item's id by value.
    const std::string id = item.id;
    QObject::connect(row, &QAbstractButton::clicked, this, [this, id] {
      if (actions_.openFinding) {
        actions_.openFinding(id);
      }
    });
    rows_.push_back(row);
    column->addWidget(row);

    // The index is the button count before this push, so it equals the item's position in items_
    // and copies_.
    PillButton* analyze = analyzeButton(analyzeButtons_.size(), QString::fromUtf8(analyzeTitle));
    analyzeButtons_.push_back(analyze);
    copies_.push_back(0);
    auto* analyzeRow = new QWidget;
    RowLayout::row(analyzeRow, 0, QMargins(int(rowOutset), 0, int(rowOutset), 0))->addWidget(analyze, 0, Qt::AlignLeading);
    column->addWidget(analyzeRow);
    addWidget(block);
  }
}

PillButton* HappeningCard::analyzeButton(size_t index, const QString& title) {
  auto* button = new PillButton(title, PillRole::primary, 28, false, [this, index] { analyze(index); });
  button->setToolTip(QStringLiteral("Copies a prompt for your agent about this finding"));
  return button;
}

void HappeningCard::retitle(size_t index, const QString& title) {
  PillButton* old = analyzeButtons_[index];
  if (old->title() == title) {
    return;
  }
  // A button's title is fixed: a new one takes its place in the row.
  PillButton* next = analyzeButton(index, title);
  // replaceWidget hands back the layout item that held the old button; deleting it frees that
  // item, not the button.
  delete old->parentWidget()->layout()->replaceWidget(old, next);
  old->hide();
  // It may be in the middle of its own click.
  old->deleteLater();
  analyzeButtons_[index] = next;
  next->show();
}

void HappeningCard::analyze(size_t index) {
  // A missing callback or an empty result means nothing was copied, so the title stays as it is.
  const std::optional<std::string> copied = actions_.analyze ? actions_.analyze(items_[index].id) : std::nullopt;
  if (!copied) {
    return;
  }
  // Example: two quick copies raise the count to 1, then 2; the first timer sees 2, not 1, and
  // leaves the newer title alone.
  const int copy = ++copies_[index];
  retitle(index, ContentText::text(*copied));
  timer_(this, PromptCopied::shownMilliseconds, [this, index, copy] {
    if (copies_[index] == copy) {
      retitle(index, QString::fromUtf8(analyzeTitle));
    }
  });
}
