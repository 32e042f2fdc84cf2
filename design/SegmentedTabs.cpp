/*
 * Translates a list of tabs into calls on the abstract SegmentedControl and reads a user's pick
 * back from it. SegmentedTabsControl implements that interface with checkable buttons in an
 * exclusive QButtonGroup, laid out in a row with no spacing. Each button's group id equals its
 * position, so segment, id and tab index agree as long as buttons are only added or removed at the
 * end. The control paints the rounded track, and each button paints its knob and label over it. A
 * click emits picked(), and the owner answers it by calling pick().
 */
#include "design/SegmentedTabs.h"

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "design/DesignColor.h"
#include "design/PlainText.h"
#include "design/TextStyle.h"

namespace SegmentedTabRules {

std::optional<QString> toolTip(const SegmentedTab& tab) {
  if (!tab.isLive) {
    return std::nullopt;
  }
  return tab.title + QStringLiteral(", live");
}

void update(SegmentedControl& control, const std::vector<SegmentedTab>& tabs, std::optional<int> selectedTab) {
  const int count = int(tabs.size());
  // The count is only touched when it differs, so an unchanged row keeps its buttons and their
  // checked state.
  if (control.segmentCount() != count) {
    control.setSegmentCount(count);
  }
  // Every segment is rewritten on each call, so a tab that stops being live gets none from
  // toolTip(), which clears its old tool tip.
  for (int index = 0; index < count; ++index) {
    const SegmentedTab& tab = tabs[size_t(index)];
    control.setSegmentLabel(index, tab.title);
    control.setSegmentEnabled(index, tab.isEnabled);
    control.setSegmentToolTip(index, toolTip(tab));
  }
  // An absent or out-of-range index leaves the current check alone. With 3 tabs, an index of 3
  // selects nothing new. The enabled state is not checked here.
  if (selectedTab && *selectedTab >= 0 && *selectedTab < count) {
    control.selectSegment(*selectedTab);
  }
}

std::optional<int> pick(const SegmentedControl& control, const std::vector<SegmentedTab>& tabs) {
  const std::optional<int> segment = control.selectedSegment();
  // The control may report none, or a segment past the tabs if it has not been updated to this
  // list.
  if (!segment || *segment < 0 || *segment >= int(tabs.size())) {
    return std::nullopt;
  }
  // A disabled segment can still be checked through selectSegment(), so a pick of it yields none.
  if (!tabs[size_t(*segment)].isEnabled) {
    return std::nullopt;
  }
  return segment;
}

}  // namespace SegmentedTabRules

namespace {

// The control's measures: a large control's height, the track's inset and
// corner, and the room around a label.
constexpr int controlHeight = 28;
constexpr double trackInset = 2;
constexpr double trackRadius = 7;
constexpr double labelPadding = 12;

TextStyle labelStyle() { return TextStyle::regular13; }

// One tab: its label over a lifted knob while checked, on the control's track.
class TabSegmentButton : public QPushButton {
 public:
  // Keeps the focused button from acting as a dialog's default button.
  explicit TabSegmentButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setAutoDefault(false);
    setFont(labelStyle().font());
  }

  QSize sizeHint() const override {
    // The label width plus 12 on each side, at the fixed height. A label 40.3 wide gives
    // ceil(64.3) = 65 by 28.
    const double text = QFontMetricsF(labelStyle().font()).horizontalAdvance(plainLabel());
    return {int(std::ceil(text + 2 * labelPadding)), controlHeight};
  }
  // A zero minimum width lets the row shrink below its labels, which paintEvent then elides.
  QSize minimumSizeHint() const override { return {0, controlHeight}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // For a 100 by 28 button this is 96 by 24 at (2, 2), leaving the track visible around the
    // knob.
    const QRectF inner = QRectF(rect()).adjusted(trackInset, trackInset, -trackInset, -trackInset);
    if (isChecked()) {
      painter.setPen(QPen(Palette::separator().color(), 0.5));
      // The knob dims to 75% opacity while the button is held down.
      painter.setBrush(Palette::makeRangeKnob().color(isDown() ? 0.75 : 1.0));
      // A radius of 7 − 2 = 5 keeps the knob's corners concentric with the track's.
      painter.drawRoundedRect(inner, trackRadius - trackInset, trackRadius - trackInset);
    }
    // Disabled labels use the secondary colour at 60% opacity.
    painter.setPen((isEnabled() ? Palette::label() : Palette::secondaryLabel()).color(isEnabled() ? 1.0 : 0.6));
    painter.setFont(labelStyle().font());
    const QString shown = QFontMetricsF(painter.font()).elidedText(plainLabel(), Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
  }

 private:
  // The label as set, without the doubled "&" that keeps Qt from taking a mnemonic.
  QString plainLabel() const {
    QString label = text();
    label.replace(QLatin1String("&&"), QLatin1String("&"));
    return label;
  }
};

}  // namespace

SegmentedTabsControl::SegmentedTabsControl(QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
  // With no margins or spacing the buttons meet edge to edge, and the track only shows through
  // each button's inset.
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  // Checking one button unchecks the others, so at most one segment is ever selected.
  group_->setExclusive(true);
  // Only clicks: a selection made in code sends nothing.
  connect(group_, &QButtonGroup::idClicked, this, [this] { emit picked(); });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int SegmentedTabsControl::segmentCount() const { return int(group_->buttons().size()); }

void SegmentedTabsControl::setSegmentCount(int count) {
  // A negative count is treated as 0.
  count = std::max(0, count);
  // Removing from the end keeps the remaining ids equal to their positions, 0 to count − 1.
  while (segmentCount() > count) {
    QAbstractButton* last = segmentButton(segmentCount() - 1);
    group_->removeButton(last);
    delete last;
  }
  while (segmentCount() < count) {
    auto* button = new TabSegmentButton(this);
    // Equal shares of the width, whatever the labels.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The new button's id is the current count, which is its index in the row.
    group_->addButton(button, segmentCount());
    // An equal stretch of 1 per button splits the width evenly, because the buttons ignore their
    // own size hints.
    row_->addWidget(button, 1);
  }
  // Asks enclosing layouts to read sizeHint() again after the count changes.
  updateGeometry();
}

// The group returns null for an unknown id, so the setters below ignore out-of-range segments.
QAbstractButton* SegmentedTabsControl::segmentButton(int segment) const { return group_->button(segment); }

void SegmentedTabsControl::setSegmentLabel(int segment, const QString& label) {
  if (QAbstractButton* button = segmentButton(segment)) {
    button->setText(PlainText::forMnemonicText(label));
    // A new label can change the widest label and so the preferred width.
    updateGeometry();
  }
}

void SegmentedTabsControl::setSegmentEnabled(int segment, bool enabled) {
  if (QAbstractButton* button = segmentButton(segment)) {
    button->setEnabled(enabled);
  }
}

void SegmentedTabsControl::setSegmentToolTip(int segment, const std::optional<QString>& toolTip) {
  if (QAbstractButton* button = segmentButton(segment)) {
    button->setToolTip(toolTip ? PlainText::forToolTip(*toolTip) : QString());
  }
}

std::optional<int> SegmentedTabsControl::selectedSegment() const {
  // checkedId() is −1 while nothing is checked.
  const int checked = group_->checkedId();
  if (checked < 0) {
    return std::nullopt;
  }
  return checked;
}

void SegmentedTabsControl::selectSegment(int segment) {
  if (QAbstractButton* button = segmentButton(segment)) {
    // setChecked() does not emit idClicked, so picked() stays silent here.
    button->setChecked(true);
  }
}

QSize SegmentedTabsControl::sizeHint() const {
  QSize widest(0, 0);
  for (QAbstractButton* button : group_->buttons()) {
    widest = widest.expandedTo(button->sizeHint());
  }
  // Every segment gets the widest label's room. Buttons of 65, 80 and 50 give 3 × 80 = 240 by 28.
  return {widest.width() * segmentCount(), controlHeight};
}

QSize SegmentedTabsControl::minimumSizeHint() const { return {0, sizeHint().height()}; }

void SegmentedTabsControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::track().color());
  // The track fills the whole widget at radius 7, and the buttons paint their knobs over it.
  painter.drawRoundedRect(QRectF(rect()), trackRadius, trackRadius);
}
