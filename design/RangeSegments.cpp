/*
 * Draws a row of capsule-shaped segment buttons on a track, with a sliding knob behind the
 * selected one, plus a caption row that puts start and end labels around a control. The control
 * asks the selectedIndex_ callback for the selection every time and reports clicks through
 * choose_. Each button paints its own label and forwards its click to chose(). moveKnob compares
 * the selection with knobIndex_ and animates the knob's rectangle with a damped-spring curve;
 * paintEvent snaps the knob into place when the selection changed without refresh(). An
 * accessibility factory, installed once by the first button, reports each segment's selected
 * state.
 */
#include "design/RangeSegments.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/Buttons.h"
#include "design/MonospacedDigits.h"
#include "design/PlainText.h"
#include "design/Surface.h"
#include "design/TextLabel.h"

namespace {

// What assistive tools read of a segment: its help as the name, and the
// selected state on the selected one only.
class SegmentElement : public QAccessibleWidget {
 public:
  explicit SegmentElement(RangeSegmentButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Every segment is selectable, but only the one matching the control's selection reports as
    // selected.
    state.selectable = true;
    state.selected = static_cast<const RangeSegmentButton*>(widget())->isSelected();
    return state;
  }
};

QAccessibleInterface* segmentElementFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("RangeSegmentButton")) {
    if (auto* button = qobject_cast<RangeSegmentButton*>(object)) {
      return new SegmentElement(button);
    }
  }
  // Returning null leaves other widgets to Qt's other factories and default handling.
  return nullptr;
}

// A spring's step response with the knob's response time and damping, over
// the animation's progress; it ends exactly at 1.
qreal dampedSpring(qreal progress) {
  if (progress >= 1) {
    // Ends at exactly 1, so the knob lands on its target instead of the spring's small leftover
    // offset.
    return 1;
  }
  // Response is the duration in seconds and sets the natural angular frequency. A damping of 0.85
  // gives a damped frequency of about 0.527 of it, so the curve can pass 1 slightly before
  // progress reaches 1.
  constexpr double response = RangeSegmentsControl::knobDuration / 1000.0;
  constexpr double damping = 0.85;
  const double omega = 2 * std::numbers::pi / response;
  const double dampedOmega = omega * std::sqrt(1 - damping * damping);
  // Maps progress 0…1 onto 0…response seconds of the spring's motion.
  const double t = progress * response;
  return 1 - std::exp(-damping * omega * t) *
                 (std::cos(dampedOmega * t) + damping * omega / dampedOmega * std::sin(dampedOmega * t));
}

QPainterPath capsulePath(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
  return path;
}

}  // namespace

RangeSegmentButton::RangeSegmentButton(RangeSegmentsControl& control, int index, const QString& label)
    : QAbstractButton(&control), control_(control), index_(index), label_(label) {
  // The static local runs its lambda once per process, so only the first button installs the
  // factory.
  static const bool installed = [] {
    QAccessible::installFactory(segmentElementFactory);
    return true;
  }();
  (void)installed;
  // label_ keeps the raw label for painting, while the button's text gets the PlainText form for
  // mnemonics.
  setText(PlainText::forMnemonicText(label));
  setFont(RangeSegmentsControl::metrics(control.controlSize()).label.font());
  connect(this, &QAbstractButton::clicked, &control, [this] { control_.chose(index_); });
}

bool RangeSegmentButton::isSelected() const { return control_.selectedIndex() == index_; }

void RangeSegmentButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen((isSelected() ? Palette::label() : Palette::secondaryLabel()).color());
  const QFont labelFont = RangeSegmentsControl::metrics(control_.controlSize()).label.font();
  const QFontMetricsF metrics(labelFont);
  const double width = MonospacedDigits::width(label_, labelFont);
  // The text is centred horizontally by its monospaced-digit width and vertically like the chart
  // callouts.
  const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
  MonospacedDigits::draw(painter, QPointF((this->width() - width) / 2, baseline), label_, labelFont);
  // The focus ring the app's other controls draw, inside the segment's capsule.
  if (hasFocus()) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::button().color(0.5), 2));
    painter.setBrush(Qt::NoBrush);
    // The ring is inset by 1 so the 2-wide pen stays inside the widget's rectangle.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
  }
}

bool RangeSegmentButton::hitButton(const QPoint& position) const {
  // Hits count only inside the capsule, so presses in the square corners beyond the round ends are
  // ignored. The 0.5 offset tests the pixel's centre.
  return capsulePath(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

RangeSegmentsControl::Metrics RangeSegmentsControl::metrics(Size size) {
  // The header size uses 12 pt semibold labels and larger dimensions; every other size uses 11 pt.
  if (size == Size::header) {
    return {TextStyle{12, 600}, 42, 22, 3};
  }
  return {TextStyle{11, 600}, 30, 18, 2};
}

QEasingCurve RangeSegmentsControl::knobEasing() {
  QEasingCurve curve;
  curve.setCustomType(dampedSpring);
  return curve;
}

RangeSegmentsControl::RangeSegmentsControl(std::vector<Segment> segments,
                                           std::function<std::optional<int>()> selectedIndex,
                                           std::function<void(int)> choose, const QString& accessibilityLabel,
                                           Size size, QWidget* parent)
    : QWidget(parent), selectedIndex_(std::move(selectedIndex)), choose_(std::move(choose)), size_(size) {
  setAccessibleName(accessibilityLabel);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const Metrics sizes = metrics(size);
  const QFont labelFont = sizes.label.font();
  // A row is at least the minimum height, or the label font's height rounded up if taller.
  const double rowHeight = std::max(sizes.minimumHeight, std::ceil(QFontMetricsF(labelFont).height()));
  double x = sizes.padding;
  for (size_t index = 0; index < segments.size(); ++index) {
    auto* button = new RangeSegmentButton(*this, int(index), segments[index].label);
    button->setToolTip(PlainText::forToolTip(segments[index].help));
    button->setAccessibleName(segments[index].help);
    // Each segment fits its label plus padding on both sides, rounded up and never narrower than
    // the minimum. Segments are laid left to right from the padding with segmentSpacing between.
    const double width = std::max(
        sizes.minimumWidth, std::ceil(MonospacedDigits::width(segments[index].label, labelFont) + 2 * labelPadding));
    button->setGeometry(int(x), int(sizes.padding), int(width), int(rowHeight));
    buttons_.push_back(button);
    x += width + segmentSpacing;
  }
  knob_.setDuration(knobDuration);
  knob_.setEasingCurve(knobEasing());
  connect(&knob_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // Starting at the current selection means the first paint shows the knob in place with no
  // animation.
  knobIndex_ = this->selectedIndex();
}

std::optional<int> RangeSegmentsControl::selectedIndex() const {
  const std::optional<int> index = selectedIndex_ ? selectedIndex_() : std::nullopt;
  // An index out of range counts as no selection, so a stale binding never reaches past buttons_.
  if (index && (*index < 0 || *index >= count())) {
    return std::nullopt;
  }
  return index;
}

std::optional<QRectF> RangeSegmentsControl::knobRect() const {
  const std::optional<int> index = selectedIndex();
  if (!index) {
    return std::nullopt;
  }
  // The animation's rectangle is used only while it runs toward the current selection; otherwise
  // the knob sits on its segment.
  if (knob_.state() == QAbstractAnimation::Running && knobIndex_ == index) {
    return knob_.currentValue().toRectF();
  }
  return QRectF(segment(*index)->geometry());
}

void RangeSegmentsControl::chose(int index) {
  // Choosing the selected segment writes its value again.
  if (choose_) {
    choose_(index);
  }
  // Runs after choose_, so the knob follows whatever the binding reports once the choice is
  // written.
  moveKnob(true);
}

void RangeSegmentsControl::refresh() { moveKnob(true); }

void RangeSegmentsControl::moveKnob(bool animated) {
  const std::optional<int> index = selectedIndex();
  // With no change to show, it only repaints.
  if (index == knobIndex_) {
    update();
    return;
  }
  // A retarget mid-slide starts from the knob's current rectangle rather than its old segment.
  // There is no start when no knob was shown.
  const std::optional<QRectF> from = knobIndex_ ? std::optional(knob_.state() == QAbstractAnimation::Running
                                                                     ? knob_.currentValue().toRectF()
                                                                     : QRectF(segment(*knobIndex_)->geometry()))
                                                : std::nullopt;
  // Stopped before knobIndex_ changes, so knobRect never reads a finished or stale animation for
  // the new index.
  knob_.stop();
  knobIndex_ = index;
  // The knob slides only from one segment to another; it appears in place.
  if (animated && from && index) {
    knob_.setStartValue(*from);
    knob_.setEndValue(QRectF(segment(*index)->geometry()));
    knob_.start();
  }
  update();
}

QSize RangeSegmentsControl::sizeHint() const {
  const Metrics sizes = metrics(size_);
  if (buttons_.empty()) {
    return {int(2 * sizes.padding), int(2 * sizes.padding)};
  }
  const QRect last = buttons_.back()->geometry();
  // QRect::right() and bottom() are one less than the far edge, hence the + 1 before adding the
  // padding.
  return {int(last.right() + 1 + sizes.padding), int(last.bottom() + 1 + sizes.padding)};
}

void RangeSegmentsControl::paintEvent(QPaintEvent*) {
  // A selection changed without refresh() puts the knob in place at once.
  if (selectedIndex() != knobIndex_) {
    moveKnob(false);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The track fills the whole widget as one capsule, and the knob is painted over it.
  drawCapsule(painter, QRectF(rect()), SurfaceFill::trackOnGlass().color());

  const std::optional<QRectF> knob = knobRect();
  if (!knob) {
    return;
  }
  // A soft shadow, black at 10 % in all, 1 px down and blurred by about 1.5 px.
  painter.setPen(Qt::NoPen);
  for (double spread : {1.5, 1.0, 0.5}) {
    const QRectF shadow = knob->translated(0, 1).adjusted(-spread, -spread, spread, spread);
    // Each of the three layers is 9/255 black, so where all three overlap the shadow is darkest.
    painter.fillPath(capsulePath(shadow), QColor(0, 0, 0, 9));
  }
  painter.fillPath(capsulePath(*knob), Palette::makeRangeKnob().color());
}

namespace {

// The rule between a caption's label and its control, stretching to fill.
class DottedRule : public QWidget {
 public:
  DottedRule() {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height is ruleHeight rounded up. A minimum width of 0 lets the rule shrink to nothing when
    // space runs out.
    setFixedHeight(int(std::ceil(RangeCaption::ruleHeight)));
    setMinimumWidth(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(RangeCaption::dottedStroke().pen());
    painter.drawPath(RangeCaption::dottedLine(QRectF(rect())));
  }
};

TextLabel* captionLabel(const QString& text, const TextStyle& style, const DynamicColor& color) {
  auto* label = new TextLabel(text, style, color);
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return label;
}

}  // namespace

QPainterPath RangeCaption::dottedLine(const QRectF& rect) {
  QPainterPath path;
  // A horizontal line across the rectangle at its vertical centre.
  path.moveTo(rect.left(), rect.center().y());
  path.lineTo(rect.right(), rect.center().y());
  return path;
}

StrokeStyle RangeCaption::dottedStroke() {
  return StrokeStyle{&SurfaceFill::trackOnGlass(), 1, 1.5, Qt::RoundCap, Qt::MiterJoin, 10, {0.5, 4}, 0};
}

RangeCaption::RangeCaption(const QString& start, const QString& end, bool dotted, bool emphasizesEnd,
                           QWidget* control, QWidget* parent)
    : QWidget(parent),
      start_(captionLabel(start, TextStyle::regular11, Palette::secondaryLabel())),
      end_(emphasizesEnd ? captionLabel(end, TextStyle::regular11.withWeight(600), Palette::label())
                         : captionLabel(end, TextStyle::regular11, Palette::secondaryLabel())),
      control_(control) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // An 8-point gap between neighbouring items; the spacer case below relies on it.
  row->setSpacing(8);
  auto addRule = [&] {
    if (dotted) {
      row->addWidget(new DottedRule, 1, Qt::AlignVCenter);
    } else {
      // A flexible space of at least 8. The layout puts no spacing next to a
      // space, so this one also stands in for one of the 8s around it.
      row->addItem(new QSpacerItem(16, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
      // Both rules get stretch 1, so the leftover width is split equally on the two sides of the
      // control.
      row->setStretch(row->count() - 1, 1);
    }
  };
  row->addWidget(start_, 0, Qt::AlignVCenter);
  addRule();
  // Without a control, the two rules sit side by side and together fill the space between the
  // labels.
  if (control_ != nullptr) {
    row->addWidget(control_, 0, Qt::AlignVCenter);
  }
  addRule();
  row->addWidget(end_, 0, Qt::AlignVCenter);
}
