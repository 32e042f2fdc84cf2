/*
 * Composes the whole popover: the header with tabs and menu, a scroll area holding the selected
 * tab, and a row with the Details and analyze buttons. setFields pushes new fields into the tab
 * control and the menu, then into the body and the analyze button through showTab and showButtons.
 * The body keeps the tab widget that is already shown and only passes it new fields; it builds a
 * new widget when the other kind of tab must show. Children reach actions and bindings through
 * lambdas that read fields_, so they always act on the latest fields.
 */
#include "screens/PopoverScreen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "design/Buttons.h"
#include "design/DesignColor.h"
#include "design/DisabledReason.h"
#include "design/RowLayout.h"
#include "screens/ContentText.h"
#include "screens/PopoverHistoryTab.h"
#include "screens/PopoverMenu.h"
#include "screens/PopoverNowTab.h"
#include "screens/PopoverTabControl.h"
#include "screens/ScreenScroll.h"
#include "screens/WidgetSlot.h"

namespace {

// The scroll area between the tabs and the buttons: it asks for its cards'
// whole height and gives way down to `PopoverScreen::minimumBodyHeight`.
class BodyScroll : public QScrollArea {
 public:
  // Width is the screen minus both paddings, 352 - 2 × 10 = 332. The height is what the cards need
  // at that width, so the popover can grow to show them without scrolling.
  QSize sizeHint() const override {
    const QWidget* cards = widget();
    const int width = PopoverScreen::screenWidth - 2 * PopoverScreen::padding;
    const int height = cards->hasHeightForWidth() ? cards->heightForWidth(width) : cards->sizeHint().height();
    return {width, height};
  }
  // The least height is the cards' own height when it is below 96: cards 60 high give 60, cards
  // 400 high give 96.
  QSize minimumSizeHint() const override {
    return {PopoverScreen::screenWidth - 2 * PopoverScreen::padding,
            std::min(sizeHint().height(), PopoverScreen::minimumBodyHeight)};
  }
};

}  // namespace

PopoverScreen::PopoverScreen(Fields fields, QWidget* parent)
    : QWidget(parent),
      fields_(std::move(fields)),
      scroll_(new BodyScroll),
      body_(new WidgetSlot),
      analyzeSlot_(new WidgetSlot) {
  setFixedWidth(screenWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* column = RowLayout::column(this, spacing, QMargins(padding, padding, padding, padding));

  // The children write and read the current fields' bindings, whichever the
  // host handed in last.
  tabs_ = new PopoverTabControl({[this] { return fields_.tab.get(); }, [this](PopoverTab tab) { fields_.tab.set(tab); }},
                                fields_.disabledTabs);
  menu_ = new PopoverMenu({fields_.actions, fields_.availableUpdate});
  auto* header = new QWidget;
  auto* headerRow = RowLayout::row(header, 6, QMargins(0, 0, 0, 2));
  headerRow->addWidget(tabs_, 1, Qt::AlignVCenter);
  headerRow->addWidget(menu_, 0, Qt::AlignVCenter);
  column->addWidget(header);

  // The cards scroll when the screen has less room than they need; given
  // more (the popover holds one height for all its tabs while open), they
  // take the room. The page's colour shows through.
  scrollVerticallyOnly(*scroll_, body_);
  // With the scroll area, its viewport and the body all unfilled, the colour painted in paintEvent
  // shows behind the cards.
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  body_->setAutoFillBackground(false);
  scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The cards' new height is the scroll area's new size hint.
  body_->installEventFilter(this);
  column->addWidget(scroll_, 1);

  auto* buttons = new QWidget;
  auto* buttonRow = RowLayout::row(buttons, 8);
  details_ = new PillButton(QStringLiteral("Details"), PillRole::secondary, buttonHeight, true,
                            [this] { PopoverActions::call(fields_.actions.openDetails); });
  buttonRow->addWidget(details_, 1, Qt::AlignVCenter);
  buttonRow->addWidget(analyzeSlot_, 1, Qt::AlignVCenter);
  column->addWidget(buttons);

  showTab();
  showButtons();
}

void PopoverScreen::setFields(Fields fields) {
  fields_ = std::move(fields);
  // The tab control keeps its binding from the constructor; only the disabled set is passed on.
  tabs_->setDisabled(fields_.disabledTabs);
  menu_->setFields({fields_.actions, fields_.availableUpdate});
  showTab();
  showButtons();
}

bool PopoverScreen::showsHistory(const Fields& fields) {
  // A history tab can be selected while its content is absent; the Now tab is then shown.
  return fields.tab.get() != PopoverTab::now && fields.history.has_value();
}

bool PopoverScreen::canAnalyze(const Fields& fields) {
  // The analyze button is enabled when the Now content allows it or the history content has at
  // least one finding.
  return fields.now.canAnalyze || (fields.history && !fields.history->findings.empty());
}

// qobject_cast gives null when the body holds the other kind of tab, so at most one of these two
// accessors returns a widget.
PopoverNowTab* PopoverScreen::nowTab() const { return qobject_cast<PopoverNowTab*>(body_->widget()); }

PopoverHistoryTab* PopoverScreen::historyTab() const { return qobject_cast<PopoverHistoryTab*>(body_->widget()); }

void PopoverScreen::showTab() {
  // Children call through the screen, so they act on the newest callbacks.
  const PopoverActions actions = PopoverActions::forwarding([this]() -> const PopoverActions& { return fields_.actions; });
  if (showsHistory(fields_)) {
    if (PopoverHistoryTab* shown = historyTab()) {
      shown->setFields({*fields_.history, actions});
    } else {
      // Switching from Now to a history tab replaces the body widget; moving between two history
      // tabs reuses the widget and only sets its fields.
      body_->set(new PopoverHistoryTab({*fields_.history, actions}));
    }
    return;
  }
  std::optional<Binding<NowRange>> range;
  if (fields_.nowRange) {
    // As in the power card, the binding reads the screen's current range and falls back to one
    // hour if it has gone, so a stale control never writes.
    range = Binding<NowRange>{[this] { return fields_.nowRange ? fields_.nowRange->get() : NowRange::oneHour; },
                              [this](NowRange picked) {
                                if (fields_.nowRange) {
                                  fields_.nowRange->set(picked);
                                }
                              }};
  }
  PopoverNowTab::Fields now{fields_.now, actions, std::move(range), fields_.previewHover};
  if (PopoverNowTab* shown = nowTab()) {
    shown->setFields(std::move(now));
  } else {
    body_->set(new PopoverNowTab(std::move(now)));
  }
}

void PopoverScreen::showButtons() {
  const QString title = ContentText::text(fields_.analyzeTitle);
  // The button is replaced only when its title changes; its enabled state is applied every time,
  // with the reason shown when it is disabled.
  if (analyze_ == nullptr || analyze_->title() != title) {
    analyze_ = new PillButton(title, PillRole::primary, buttonHeight, true,
                              [this] { PopoverActions::call(fields_.actions.analyze); });
    analyzeSlot_->set(analyze_);
  }
  DisabledReason::apply(*analyze_, canAnalyze(fields_), QString::fromUtf8(noFindingsReason));
}

QSize PopoverScreen::sizeHint() const {
  // heightForWidth gives -1 when the layout has no height-for-width, and the plain size hint's
  // height is used then.
  return {screenWidth, heightForWidth(screenWidth) > 0 ? heightForWidth(screenWidth) : QWidget::sizeHint().height()};
}

int PopoverScreen::naturalHeight(const Fields& fields) {
  // A screen built only to be measured: polishing applies the style before the size hint is read,
  // and the screen is destroyed on return.
  PopoverScreen measured(fields);
  measured.ensurePolished();
  return measured.sizeHint().height();
}

bool PopoverScreen::eventFilter(QObject* watched, QEvent* event) {
  // A layout request on the body means the cards' height may have changed, so the scroll area's
  // size hint is recomputed.
  if (watched == body_ && event->type() == QEvent::LayoutRequest) {
    scroll_->updateGeometry();
  }
  return QWidget::eventFilter(watched, event);
}

void PopoverScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Fills the whole screen with the page colour, which is also what shows around the cards in the
  // scroll area.
  painter.fillRect(rect(), Palette::underPage().color());
}
