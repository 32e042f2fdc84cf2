/*
 * Builds and rebuilds the Now section's column of blocks from the host's fields and the measured
 * width. Construction, updates and width changes all go through arrange. It reuses the hero and
 * energy cards, keeps the awake notice, tiles and happening card while their content and layout
 * still fit, and lays the column out again only when its list of blocks changes. syncMoment keeps
 * the Escape shortcut and the energy card's back-to-live callback in step with whether a selection
 * is picked. Blocks that outlive an update reach the host's actions through lambdas that read the
 * newest fields.
 */
#include "screens/NowScreen.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "design/RowLayout.h"
#include "design/WindowRows.h"
#include "screens/ContentText.h"
#include "screens/DropLater.h"
#include "screens/HappeningCard.h"
#include "screens/NoticeCard.h"
#include "screens/NowEnergyCard.h"
#include "screens/NowHeroCard.h"
#include "screens/NowSideColumn.h"
#include "screens/NowTiles.h"

namespace {

// While nothing is measured yet the headline and the energy card's
// placeholder say the same words: the section says them once, in the
// headline.
UsingEnergyContent shownEnergy(const NowWindowContent& content) {
  UsingEnergyContent energy = content.energy;
  // Only an exact match with the headline drops the placeholder; a placeholder that differs in any
  // way still shows on the energy card.
  if (energy.placeholder && *energy.placeholder == content.headline) {
    energy.placeholder.reset();
  }
  return energy;
}

}  // namespace

NowScreen::NowScreen(Fields fields, QWidget* parent)
    : ScreenScroll(new QWidget, [this] { backgroundTap(); }, parent), fields_(std::move(fields)) {
  content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The column exists before arrange fills it, and the initial width of 952 is at least 796, so
  // the first layout is wide.
  column_ = RowLayout::column(content(), spacing);
  arrange();
  // Sets up the Escape shortcut at once if the bindings already hold a selection.
  syncMoment();
}

// Bindings are compared only by whether they are present, not by their callbacks; a change of
// actions alone never rearranges, since kept blocks read actions through forwardedActions.
void NowScreen::update(Fields fields) {
  // The host hands in fields on every change it hears of; the cards are drawn
  // anew only when what they show changed.
  const bool same = fields.content == fields_.content && fields.previewHover == fields_.previewHover &&
                    fields.range.has_value() == fields_.range.has_value() &&
                    fields.selection.has_value() == fields_.selection.has_value() &&
                    fields.metric.has_value() == fields_.metric.has_value() &&
                    fields.rangeSelection.has_value() == fields_.rangeSelection.has_value();
  // Must be computed before fields_ is overwritten on the next line.
  const bool noticeChanged = fields.content.notice != fields_.content.notice;
  fields_ = std::move(fields);
  if (!same) {
    if (noticeChanged) {
      dropLater(notice_);
    }
    arrange();
  }
  // Runs even when nothing is redrawn, since the selection bindings' values can change while the
  // content stays the same.
  syncMoment();
}

bool NowScreen::isShowingMoment() const {
  // A binding without a getter counts as no selection.
  const bool moment = fields_.selection && fields_.selection->get && fields_.selection->get().has_value();
  const bool span =
      fields_.rangeSelection && fields_.rangeSelection->get && fields_.rangeSelection->get().has_value();
  return moment || span;
}

void NowScreen::backToLive() {
  // A binding is cleared only when it has a setter; syncMoment then reads the bindings again to
  // update the shortcut and the energy card.
  if (fields_.selection && fields_.selection->set) {
    fields_.selection->set(std::nullopt);
  }
  if (fields_.rangeSelection && fields_.rangeSelection->set) {
    fields_.rangeSelection->set(std::nullopt);
  }
  syncMoment();
}

void NowScreen::backgroundTap() {
  if (isShowingMoment()) {
    backToLive();
  }
}

std::function<void()> NowScreen::backToLiveCallback() {
  // While live, the energy card is given an empty function instead of a callback.
  if (!isShowingMoment()) {
    return {};
  }
  return [this] { backToLive(); };
}

void NowScreen::syncMoment() {
  const bool showing = isShowingMoment();
  if (showing && escape_ == nullptr) {
    // Stands for the hidden "Back to live" button: it exists only while a
    // moment shows, and serves only the key.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setObjectName(QStringLiteral("Back to live"));
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, this, &NowScreen::backToLive);
  } else if (!showing && escape_ != nullptr) {
    // Disabled before the deferred deletion, so a key press handled in between no longer reaches
    // backToLive.
    escape_->setEnabled(false);
    escape_->deleteLater();
    escape_ = nullptr;
  }
  // The energy card is refreshed only when the showing state flips, because that is what changes
  // its callback.
  if (showing != showedMoment_) {
    showedMoment_ = showing;
    if (energy_ != nullptr) {
      energy_->setContent(shownEnergy(fields_.content), backToLiveCallback());
    }
  }
}

// In the wide layout these blocks live in the side column, otherwise in the screen's own fields.
AwakeNoticeView* NowScreen::awakeNotice() const { return side_ != nullptr ? side_->awakeNotice() : awake_; }

NowTiles* NowScreen::tiles() const { return side_ != nullptr ? side_->tiles() : tiles_; }

HappeningCard* NowScreen::happeningCard() const { return side_ != nullptr ? side_->happeningCard() : happening_; }

// Drops both the side column and the narrower layouts' blocks, because neither set can be reused
// once keepsLowerBlocks fails.
void NowScreen::dropLowerBlocks() {
  dropLater(side_);
  dropLater(awake_);
  dropLater(tiles_);
  dropLater(happening_);
}

NowActions NowScreen::forwardedActions() {
  // The blocks kept across updates call the actions of the newest fields.
  return NowActions{[this](const std::string& id) -> std::optional<std::string> {
                      // A missing analyze callback yields no result instead of a call.
                      return fields_.actions.analyze ? fields_.actions.analyze(id) : std::nullopt;
                    },
                    [this](const std::string& id) {
                      if (fields_.actions.openFinding) {
                        fields_.actions.openFinding(id);
                      }
                    }};
}

bool NowScreen::keepsLowerBlocks(NowLayout layout) {
  const NowWindowContent& content = fields_.content;
  // Any change of layout, tiles per row, awake notice or happening items forces a rebuild; only
  // the tiles' figures may change in place.
  if (!lowerShown_ || lowerShown_->layout != layout || lowerShown_->tilesPerRow != tilesPerRow() ||
      lowerShown_->awake != content.awake || lowerShown_->happening != content.happening) {
    return false;
  }
  NowTiles* shown = tiles();
  // NowTiles::update refuses a different tile count, which also forces the rebuild.
  return shown != nullptr && shown->update(content.tiles);
}

void NowScreen::arrange() {
  const NowLayout layout = currentLayout();
  const bool wide = layout == NowLayout::wide;
  const NowWindowContent& content = fields_.content;

  // A live reading mostly changes figures: the blocks whose content stayed
  // are kept, and the tiles are drawn anew one by one.
  if (!keepsLowerBlocks(layout)) {
    dropLowerBlocks();
    // Reset so that the narrow branch below builds new blocks rather than reusing the dropped
    // ones.
    lowerShown_.reset();
  }
  // Between wide and the others the energy card moves, and starts over.
  if (energy_ != nullptr && energyWide_ != wide) {
    // In the wide layout the energy card sits inside row_, so dropping the row takes the card with
    // it and energy_ is cleared by hand.
    if (row_ != nullptr) {
      dropLater(row_);
      energy_ = nullptr;
    } else {
      dropLater(energy_);
    }
  }
  // Recorded here because the card gets a callback for the current state just below, so a later
  // syncMoment does not refresh it again for the same state.
  showedMoment_ = isShowingMoment();
  if (energy_ == nullptr) {
    energy_ = new NowEnergyCard(shownEnergy(content), backToLiveCallback());
    energyWide_ = wide;
  } else {
    energy_->setContent(shownEnergy(content), backToLiveCallback());
  }

  // Only the narrow layout stacks the headline: at width 700 forWidth gives medium, so stacked is
  // false; at 600 it gives narrow, so stacked is true.
  NowHeroCard::Fields heroFields{content,         layout == NowLayout::narrow, fields_.range,
                                 fields_.selection, fields_.previewHover,      fields_.metric,
                                 fields_.rangeSelection};
  if (hero_ == nullptr) {
    hero_ = new NowHeroCard(std::move(heroFields));
  } else {
    hero_->setFields(std::move(heroFields));
  }
  // The notice card is only ever created here, never refreshed; update hands a card with changed
  // text to dropLater.
  if (content.notice && notice_ == nullptr) {
    notice_ = new NoticeCard(*content.notice);
  }

  std::vector<QWidget*> blocks;
  if (notice_ != nullptr) {
    blocks.push_back(notice_);
  }
  blocks.push_back(hero_);
  if (wide) {
    // The row and the side column are built only while their pointers are null, and are kept while
    // the layout stays wide.
    if (row_ == nullptr) {
      row_ = new QWidget;
      row_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      auto* row = RowLayout::row(row_, spacing);
      row->addWidget(energy_, 1, Qt::AlignTop);
    }
    if (side_ == nullptr) {
      // The side column always lays its tiles out two to a row, whatever the width.
      side_ = new NowSideColumn(content, forwardedActions(), 2);
      side_->setFixedWidth(NowSideColumn::columnWidth);
      static_cast<QHBoxLayout*>(row_->layout())->addWidget(side_, 0, Qt::AlignTop);
      side_->show();
    }
    blocks.push_back(row_);
  } else {
    // With the lower blocks kept, only their place in the list is rebuilt.
    if (lowerShown_) {
      if (awake_ != nullptr) {
        blocks.push_back(awake_);
      }
    } else {
      if (content.awake) {
        awake_ = new AwakeNoticeView(ContentText::text(content.awake->title), ContentText::text(content.awake->detail));
      }
      // The tiles are made even when there are none; the empty grid is hidden at the end.
      tiles_ = new NowTiles(content.tiles, tilesPerRow());
      happening_ = new HappeningCard(content.happening, forwardedActions());
      if (awake_ != nullptr) {
        blocks.push_back(awake_);
      }
    }
    blocks.push_back(energy_);
    blocks.push_back(tiles_);
    blocks.push_back(happening_);
  }
  // Recorded on every arrange, so the next one can tell whether these blocks still fit.
  lowerShown_ = LowerBlocks{layout, tilesPerRow(), content.awake, content.happening};

  // The column is laid out again only when a block came or went.
  const bool sameBlocks = std::equal(blocks.begin(), blocks.end(), columnBlocks_.begin(), columnBlocks_.end(),
                                     [](QWidget* block, const QPointer<QWidget>& shown) { return block == shown; });
  // columnBlocks_ holds QPointers, so a block deleted since the last layout reads as null and
  // never matches.
  if (sameBlocks) {
    return;
  }
  // takeAt hands back only the layout item; deleting it leaves the widget alive, and kept blocks
  // are added again below.
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item;
  }
  columnBlocks_.assign(blocks.begin(), blocks.end());
  for (QWidget* block : blocks) {
    column_->addWidget(block);
  }
  for (QWidget* block : blocks) {
    // Only the tiles are ever hidden, so an empty tile list takes no room in the column.
    block->setVisible(block != tiles_ || !content.tiles.empty());
  }
}

void NowScreen::resizeEvent(QResizeEvent* event) {
  ScreenScroll::resizeEvent(event);
  // The width offered to the column, not the width it takes: the wide row may
  // need more than a narrow window has, and that must not keep it wide.
  measured(viewport()->width() - contentMargins.left() - contentMargins.right());
}

void NowScreen::measured(int width) {
  // A width change rearranges only when it crosses a threshold: from 900 to 800 the layout stays
  // wide with four tiles per row, while from 800 to 700 it turns medium.
  if (width == width_) {
    return;
  }
  // Both values come from width_, so they are read before it changes.
  const NowLayout before = currentLayout();
  const int tilesBefore = tilesPerRow();
  width_ = width;
  if (currentLayout() != before || tilesPerRow() != tilesBefore) {
    arrange();
  }
}
