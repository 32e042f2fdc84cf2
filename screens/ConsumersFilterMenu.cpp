/*
 * Draws the filter capsule and owns its popup menu. setFields stores the bindings and choices,
 * buildMenu makes a fresh QMenu with one exclusive action group per section, and refresh reads the
 * bindings back to check the matching entries and recompute the summary. Each entry's handler
 * writes its binding and then refreshes, so the summary follows picks. sizeHint and paintEvent lay
 * out the same row (padding, symbol, spacing, summary, spacing, chevron), so the two must change
 * together.
 */
#include "screens/ConsumersFilterMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

#include "design/Buttons.h"
#include "design/LineText.h"
#include "design/PlainText.h"
#include "design/Surface.h"
#include "design/Symbols.h"
#include "screens/ContentText.h"

namespace {

// Converts exactly size bytes as UTF-8, so the string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Linear search over the pairs built by buildMenu: the first action whose key matches, or null
// when that key was not offered.
template <typename Key>
QAction* actionOf(const std::vector<std::pair<Key, QAction*>>& actions, Key key) {
  for (const auto& [candidate, action] : actions) {
    if (candidate == key) {
      return action;
    }
  }
  return nullptr;
}

// The row's height is the label's ascent plus descent, but at least the 11 px filter symbol, so a
// small font still leaves room for the symbol.
double lineHeight() {
  const QFontMetricsF metrics(ConsumersFilterMenu::labelStyle().font());
  return std::max(metrics.ascent() + metrics.descent(), ConsumersFilterMenu::filterSymbolSize);
}

}  // namespace

const TextStyle& ConsumersFilterMenu::labelStyle() {
  static const TextStyle style{12, 500};
  return style;
}

std::string ConsumersFilterMenu::summary(ConsumerPeriod period, ConsumerScope scope, bool isOnBattery) {
  std::string summary(ConsumerPeriods::title(period, isOnBattery));
  if (scope != ConsumerScope::all) {
    summary += " · ";
    summary += ConsumerScopes::title(scope);
  }
  return summary;
}

// Example: with a line of 16, a text of 14 and an ascent of 11, the baseline lies 4 + 1 + 11 = 16
// below the top.
double ConsumersFilterMenu::firstBaseline() {
  const QFontMetricsF metrics(labelStyle().font());
  const double text = metrics.ascent() + metrics.descent();
  // The row centres its items; the text is the tallest of them.
  return verticalPadding + (lineHeight() - text) / 2 + metrics.ascent();
}

ConsumersFilterMenu::ConsumersFilterMenu(Fields fields, QWidget* parent) : QToolButton(parent) {
  // InstantPopup opens the menu on any press of the button; TabFocus lets only the keyboard, not a
  // click, give it focus.
  setPopupMode(QToolButton::InstantPopup);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(QStringLiteral("Period and which apps to show"));
  setFields(std::move(fields));
}

void ConsumersFilterMenu::setFields(Fields fields) {
  fields_ = std::move(fields);
  // buildMenu must come first: refresh checks the actions it has just made.
  buildMenu();
  refresh();
}

QMenu* ConsumersFilterMenu::filterMenu() const { return menu(); }

QAction* ConsumersFilterMenu::periodAction(ConsumerPeriod period) const { return actionOf(periodActions_, period); }

QAction* ConsumersFilterMenu::scopeAction(ConsumerScope scope) const { return actionOf(scopeActions_, scope); }

void ConsumersFilterMenu::buildMenu() {
  auto* menu = new QMenu(this);
  periodActions_.clear();
  scopeActions_.clear();

  menu->addSection(QStringLiteral("Period"));
  auto* periods = new QActionGroup(menu);
  periods->setExclusive(true);
  for (const ConsumerPeriod period : fields_.periods) {
    QAction* action = menu->addAction(qtext(ConsumerPeriods::title(period, fields_.isOnBattery)));
    action->setCheckable(true);
    periods->addAction(action);
    // Even without a setter, refresh runs, so the exclusive group's check returns to the binding's
    // value.
    connect(action, &QAction::triggered, this, [this, period] {
      if (fields_.period.set) {
        fields_.period.set(period);
      }
      refresh();
    });
    periodActions_.emplace_back(period, action);
  }

  if (fields_.scopes) {
    menu->addSection(QStringLiteral("Show"));
    auto* scopes = new QActionGroup(menu);
    scopes->setExclusive(true);
    for (const ConsumersContent::ScopeItem& item : *fields_.scopes) {
      QAction* action = menu->addAction(PlainText::forMnemonicText(ContentText::text(item.label)));
      action->setCheckable(true);
      action->setEnabled(item.isEnabled);
      scopes->addAction(action);
      connect(action, &QAction::triggered, this, [this, scope = item.scope] {
        if (fields_.scope.set) {
          fields_.scope.set(scope);
        }
        refresh();
      });
      scopeActions_.emplace_back(item.scope, action);
    }
  }

  // The new menu is installed before the old one is released.
  QMenu* old = this->menu();
  setMenu(menu);
  if (old != nullptr) {
    // It may be the menu whose entry led here.
    old->deleteLater();
  }
}

void ConsumersFilterMenu::refresh() {
  // Without a getter, the checks and the summary assume today and all.
  const ConsumerPeriod period = fields_.period.get ? fields_.period.get() : ConsumerPeriod::today;
  const ConsumerScope scope = fields_.scope.get ? fields_.scope.get() : ConsumerScope::all;
  for (const auto& [candidate, action] : periodActions_) {
    action->setChecked(candidate == period);
  }
  for (const auto& [candidate, action] : scopeActions_) {
    action->setChecked(candidate == scope);
  }
  const QString summary = QString::fromStdString(ConsumersFilterMenu::summary(period, scope, fields_.isOnBattery));
  // Geometry and repaint only on a changed text; updateGeometry is needed because sizeHint depends
  // on the summary's width.
  if (summary != summary_) {
    summary_ = summary;
    setAccessibleName(QStringLiteral("Filter: ") + summary_);
    updateGeometry();
    update();
  }
}

QSize ConsumersFilterMenu::sizeHint() const {
  const double textWidth = LineTextFit::width(summary_, labelStyle(), false);
  // Example: a summary 60 px wide gives 22 + 11 + 5 + 60 + 5 + 8 = 111 px.
  const double width = 2 * horizontalPadding + filterSymbolSize + spacing + textWidth + spacing + chevronSize;
  return {int(std::ceil(width)), int(std::ceil(2 * verticalPadding + lineHeight()))};
}

void ConsumersFilterMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawCapsule(painter, QRectF(rect()), SurfaceFill::trackOnGlass().color());

  const QColor ink = Palette::label().color();
  const double middle = height() / 2.0;
  double x = horizontalPadding;
  Symbols::draw(painter, QRectF(x, middle - filterSymbolSize / 2, filterSymbolSize, filterSymbolSize),
                "line.3.horizontal.decrease", filterSymbolSize, ink, FontWeight::semibold);
  x += filterSymbolSize + spacing;
  painter.setPen(ink);
  const QFontMetricsF metrics(labelStyle().font());
  // Centres the text's ascent-plus-descent box on the middle, then steps down by the ascent to
  // reach the baseline.
  const double baseline = middle - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
  drawLine(painter, x, baseline, summary_, labelStyle(), false);
  // Advances by the same measured width that sizeHint reserves, so the chevron lands inside the
  // hinted width.
  x += LineTextFit::width(summary_, labelStyle(), false) + spacing;
  Symbols::draw(painter, QRectF(x, middle - chevronSize / 2, chevronSize, chevronSize), "chevron.down", chevronSize,
                ink, FontWeight::bold);
}
