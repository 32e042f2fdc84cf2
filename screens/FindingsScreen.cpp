#include "screens/FindingsScreen.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>

#include "design/Card.h"
#include "design/TextLabel.h"
#include "screens/ContentText.h"
#include "screens/DropLater.h"
#include "screens/FindingDetailCard.h"
#include "screens/FindingsListCard.h"
#include "screens/NoticeCard.h"

namespace {

// "Select a finding", the notice that the linked finding is not here, or the
// line that it is being read.
Card* detailPlaceholder(const std::optional<std::string>& missingNotice, const std::optional<std::string>& reading) {
  auto* card = new Card({22, 24, 22, 24}, 18, 8);
  const std::vector<TextLabel*> texts =
      missingNotice ? std::vector{ContentText::label(*missingNotice, TextStyle::rounded16, Palette::label())}
      : reading     ? std::vector{ContentText::label(*reading, TextStyle::regular13, Palette::secondaryLabel())}
                    : std::vector{ContentText::label("Select a finding", TextStyle::rounded16, Palette::label()),
                              ContentText::label("Its evidence, cost and advice appear here, with a prompt for your agent.",
                                                 TextStyle::regular13, Palette::secondaryLabel())};
  for (TextLabel* text : texts) {
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->addWidget(text);
  }
  return card;
}

}  // namespace

FindingsScreen::FindingsScreen(Fields fields, QWidget* parent)
    : ScreenScroll(new QWidget, {}, parent), fields_(std::move(fields)) {
  group_ = content();
  group_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, group_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing);
  detailColumn_ = new QVBoxLayout;
  detailColumn_->setContentsMargins(0, 0, 0, 0);
  detailColumn_->setSpacing(0);
  detailOffset_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  detailColumn_->addItem(detailOffset_);
  layout_->addLayout(detailColumn_);
  keptIDs_ = fields_.list.itemIDs();
  revealedSelection_ = currentSelection();
  build();
}

std::optional<std::string> FindingsScreen::currentSelection() const {
  return fields_.selection.get ? fields_.selection.get() : std::nullopt;
}

std::optional<std::string> FindingsScreen::keptSelection(const std::optional<std::string>& selection,
                                                         const std::vector<std::string>& itemIDs) {
  if (selection && std::find(itemIDs.begin(), itemIDs.end(), *selection) != itemIDs.end()) {
    return selection;
  }
  if (itemIDs.empty()) {
    return std::nullopt;
  }
  return itemIDs.front();
}

void FindingsScreen::update(Fields fields) {
  const auto shownID = [this]() -> std::optional<std::string> {
    return detailCard_ != nullptr && fields_.detail ? std::optional(fields_.detail->id) : std::nullopt;
  };
  const std::optional<std::string> shownBefore = shownID();
  const std::optional<std::string> noticeBefore = fields_.missingNotice;
  fields_ = std::move(fields);
  std::vector<std::string> ids = fields_.list.itemIDs();
  const bool listChanged = ids != keptIDs_;
  if (listChanged) {
    keptIDs_ = std::move(ids);
    // Chosen before the list is built: the chosen finding's loads run while
    // a long list is laid out, and its rows are built selected.
    if (shown_) {
      chooseSelection();
    }
  }
  build();
  // A selection moved by a link or by the list's change: its row first.
  if (shown_ && currentSelection() != revealedSelection_) {
    revealSelection();
  }
  // Placed by what the person saw: the scroll position before this
  // content's own layout.
  if (fields_.missingNotice && !fields_.detail && fields_.missingNotice != noticeBefore) {
    showDetailArea();
  } else if (shownID() != shownBefore) {
    placeDetail(true);
  } else if (listChanged) {
    placeDetail(false);
  }
}

void FindingsScreen::showEvent(QShowEvent* event) {
  ScreenScroll::showEvent(event);
  if (!shown_) {
    shown_ = true;
    keepSelection();
    revealSelection();
  }
  if (fields_.missingNotice && !fields_.detail) {
    showDetailArea();
  }
}

void FindingsScreen::chooseSelection() {
  const std::optional<std::string> current = currentSelection();
  // The first finding must not stand where the linked one would have.
  if (!current && fields_.missingNotice) {
    return;
  }
  const std::optional<std::string> kept = keptSelection(current, keptIDs_);
  if (kept != current && fields_.selection.set) {
    fields_.selection.set(kept);
  }
}

void FindingsScreen::keepSelection() {
  chooseSelection();
  if (listCard_ != nullptr) {
    listCard_->refresh();
  }
}

void FindingsScreen::build() {
  if (fields_.message) {
    dropLater(listCard_);
    dropLater(detailCard_);
    dropLater(placeholder_);
    if (notice_ == nullptr || notice_->message() != *fields_.message) {
      dropLater(notice_);
      notice_ = new NoticeCard(*fields_.message);
      layout_->addWidget(notice_);
      notice_->show();
    }
    arrange();
    return;
  }
  dropLater(notice_);
  if (listCard_ == nullptr) {
    listCard_ = new FindingsListCard(fields_.list, fields_.filter, pickBinding(), fields_.footnotes);
    connect(listCard_, &FindingsListCard::picked, this, &FindingsScreen::picked);
    layout_->insertWidget(0, listCard_);
    listCard_->show();
  } else {
    listCard_->update(fields_.list, fields_.filter, pickBinding(), fields_.footnotes);
  }
  if (fields_.detail) {
    dropLater(placeholder_);
    if (detailCard_ == nullptr) {
      detailCard_ = new FindingDetailCard(*fields_.detail, fields_.isSaving, fields_.actions);
      detailCard_->setSaveFailure(fields_.saveFailure);
      detailColumn_->addWidget(detailCard_, 0, Qt::AlignTop);
      detailCard_->show();
    } else {
      detailCard_->setSaveFailure(fields_.saveFailure);
      detailCard_->setContent(*fields_.detail, fields_.isSaving, fields_.actions);
    }
  } else {
    dropLater(detailCard_);
    if (placeholder_ == nullptr || placeholderNotice_ != fields_.missingNotice ||
        placeholderReading_ != fields_.readingLine) {
      dropLater(placeholder_);
      placeholder_ = detailPlaceholder(fields_.missingNotice, fields_.readingLine);
      placeholderNotice_ = fields_.missingNotice;
      placeholderReading_ = fields_.readingLine;
      detailColumn_->addWidget(placeholder_, 0, Qt::AlignTop);
      placeholder_->show();
    }
  }
  arrange();
}

void FindingsScreen::resizeEvent(QResizeEvent* event) {
  ScreenScroll::resizeEvent(event);
  // The width offered to the group, not the width it takes: side by side the
  // cards may need more than a narrow window has, and that must not keep
  // them side by side.
  measured(viewport()->width() - contentMargins.left() - contentMargins.right());
}

void FindingsScreen::measured(int width) {
  if (width != width_) {
    width_ = width;
    arrange();
  }
}

void FindingsScreen::arrange() {
  if (notice_ != nullptr) {
    layout_->setDirection(QBoxLayout::TopToBottom);
    layout_->setAlignment(notice_, Qt::Alignment());
    return;
  }
  // The detail area keeps its own height at the top of its column: it is
  // never stretched to the list's height.
  if (isSideBySide()) {
    layout_->setDirection(QBoxLayout::LeftToRight);
    listCard_->setFixedWidth(listWidth);
    layout_->setAlignment(listCard_, Qt::AlignTop);
    layout_->setStretchFactor(listCard_, 0);
    layout_->setStretchFactor(detailColumn_, 1);
  } else {
    layout_->setDirection(QBoxLayout::TopToBottom);
    listCard_->setMinimumWidth(0);
    listCard_->setMaximumWidth(QWIDGETSIZE_MAX);
    layout_->setAlignment(listCard_, Qt::Alignment());
    layout_->setStretchFactor(detailColumn_, 0);
    setDetailOffset(0);
  }
}

Binding<std::optional<std::string>> FindingsScreen::pickBinding() {
  return {[this] { return currentSelection(); },
          [this](std::optional<std::string> id) {
            if (fields_.selection.set) {
              fields_.selection.set(std::move(id));
            }
          }};
}

void FindingsScreen::picked(bool byKey) {
  if (byKey) {
    revealSelection();
    return;
  }
  // A clicked row is where the person looks. Side by side the new detail is
  // placed when it arrives.
  revealedSelection_ = currentSelection();
  if (!isSideBySide()) {
    scrollToDetail();
  }
}

void FindingsScreen::revealSelection() {
  revealedSelection_ = currentSelection();
  if (!revealedSelection_ || listCard_ == nullptr) {
    return;
  }
  // A row drawn anew for the selection has no place until it is laid out.
  settleScrollContent(*this);
  if (QWidget* row = listCard_->row(*revealedSelection_)) {
    ensureWidgetVisible(row, 0, revealMargin);
  }
}

QWidget* FindingsScreen::detailArea() const {
  return detailCard_ != nullptr ? static_cast<QWidget*>(detailCard_) : placeholder_;
}

void FindingsScreen::placeDetail(bool always) {
  const QWidget* detail = detailArea();
  if (!isSideBySide() || detail == nullptr) {
    return;
  }
  // The visible part in the group's coordinates; the detail sits as far
  // below its top as the group sits below the top of the unscrolled view.
  const int visibleTop = verticalScrollBar()->value() - group_->y();
  const int visibleBottom = visibleTop + viewport()->height();
  const int offset = detailOffset();
  const bool inSight = offset < visibleBottom && offset + detail->height() > visibleTop;
  if (always || !inSight) {
    setDetailOffset(std::max(0, visibleTop + contentMargins.top()));
  }
}

int FindingsScreen::detailOffset() const { return detailOffset_->sizeHint().height(); }

void FindingsScreen::setDetailOffset(int offset) {
  if (offset == detailOffset()) {
    return;
  }
  detailOffset_->changeSize(0, offset, QSizePolicy::Minimum, QSizePolicy::Fixed);
  detailColumn_->invalidate();
}

void FindingsScreen::showDetailArea() {
  if (isSideBySide()) {
    placeDetail(true);
    return;
  }
  settleScrollContent(*this);
  scrollToDetail();
}

void FindingsScreen::scrollToDetail() {
  const QWidget* detail = detailArea();
  if (detail == nullptr) {
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const int top = detail->mapTo(widget(), QPoint(0, 0)).y() - contentMargins.top();
  const int visible = viewport()->height();
  // In sight: its top, and half a view of it (or all of it) below.
  const int firstPart = std::min(detail->height(), visible / 2);
  if (top >= bar->value() && top + firstPart <= bar->value() + visible) {
    return;
  }
  bar->setValue(top);
}
