/*
 * Lays out the Consumers section in one vertical column: the header with the filter menu, the
 * chips at index 1, then whatever buildBody shows. update takes the host's new fields and rebuilds
 * the chips and the body, reusing the chips, summary and list card where it can. state_ stays on
 * the screen and reaches the list card through a Binding, so it survives rebuilt lists and a
 * notice shown in between.
 */
#include "screens/ConsumersScreen.h"

#include <QVBoxLayout>

#include "design/TextLabel.h"
#include "screens/ConsumersFilterMenu.h"
#include "screens/ConsumersListCard.h"
#include "design/RowLayout.h"
#include "screens/ContentText.h"
#include "screens/DropLater.h"
#include "screens/SectionHeader.h"

namespace {

ConsumersFilterMenu::Fields menuFields(const ConsumersScreen::Fields& fields) {
  // The menu gets a Show section only when there is content.
  std::optional<std::vector<ConsumersContent::ScopeItem>> scopes;
  if (fields.content) {
    scopes = fields.content->scopes;
  }
  return {fields.period, fields.scope, fields.periods, std::move(scopes), fields.isOnBattery};
}

}  // namespace

ConsumersScreen::ConsumersScreen(Fields fields, QWidget* parent)
    : ScreenScroll(new QWidget, {}, parent), fields_(std::move(fields)) {
  content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  column_ = new QVBoxLayout(content());
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);

  menu_ = new ConsumersFilterMenu(menuFields(fields_));
  // Passes how far below the menu's top its summary baseline lies, together with the minimum gap.
  header_ = new SectionHeader(QString::fromUtf8(title), menu_, ConsumersFilterMenu::firstBaseline(), headerGap);
  column_->addWidget(header_);
  buildChips();
  buildBody();
}

void ConsumersScreen::update(Fields fields) {
  fields_ = std::move(fields);
  menu_->setFields(menuFields(fields_));
  buildChips();
  buildBody();
}

void ConsumersScreen::add(QWidget* widget) {
  column_->addWidget(widget);
  // Widgets added to an already visible parent stay hidden until shown.
  widget->show();
}

void ConsumersScreen::dropNotes() {
  for (TextLabel*& note : notes_) {
    dropLater(note);
  }
  notes_.clear();
}

void ConsumersScreen::buildChips() {
  // The same metric list keeps the existing chips and just refreshes them.
  if (chips_ != nullptr && chipMetrics_ == fields_.metrics) {
    chips_->refresh();
    return;
  }
  std::vector<FilterChips<ConsumerMetric>::Item> items;
  for (const ConsumerMetric metric : fields_.metrics) {
    const std::string_view name = ConsumerMetrics::title(metric);
    items.push_back({metric, QString::fromUtf8(name.data(), qsizetype(name.size())), true});
  }
  auto* chips = new FilterChips<ConsumerMetric>(std::move(items), fields_.metric);
  if (chips_ == nullptr) {
    // The first chips go right below the header; later ones are inserted at the old chips' index
    // before those are dropped, so they keep their place.
    column_->insertWidget(1, chips, 0, Qt::AlignLeft);
  } else {
    column_->insertWidget(column_->indexOf(chips_), chips, 0, Qt::AlignLeft);
    dropLater(chips_);
    chips->show();
  }
  chips_ = chips;
  chipMetrics_ = fields_.metrics;
}

void ConsumersScreen::buildBody() {
  const SectionBody shown = body();
  // Leaving content drops the summary, the list and the notes; state_ stays.
  if (shown != SectionBody::content) {
    dropLater(summary_);
    dropLater(list_);
    dropNotes();
  }
  cards_.show(shown, fields_.message, *column_);
  if (shown == SectionBody::content) {
    showContent(*fields_.content);
  }
}

void ConsumersScreen::showContent(const ConsumersContent& content) {
  if (summary_ == nullptr) {
    summary_ = ContentText::secondaryLabel(content.summary, TextStyle::regular13);
    add(summary_);
  } else {
    summary_->setText(ContentText::text(content.summary));
    summary_->setAccessibleName(summary_->text());
  }
  if (list_ == nullptr) {
    // The binding reads and writes the screen's state_, so a list card made anew after a notice
    // starts with the earlier open rows and selection.
    list_ = new ConsumersListCard(content, {[this] { return state_; },
                                            [this](ConsumerListState next) { state_ = std::move(next); }});
    add(list_);
  } else {
    list_->setContent(content);
  }
  dropNotes();
  for (const std::string& note : content.notes) {
    notes_.push_back(ContentText::secondaryLabel(note, TextStyle::regular11));
    add(notes_.back());
  }
}
