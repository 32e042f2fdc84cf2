/*
 * Builds the small painted pieces and the composite rows of the popover and cards. The leaf
 * widgets (icon square, icon circle, chevron, proportion bar, caption line) fix their size or
 * height in the constructor, hide from assistive tools and paint from the values given at
 * construction. The rows arrange those pieces and text labels in box layouts made through
 * RowLayout. FigureLine computes its baseline the same way in sizeHint and paintEvent, so its text
 * fits the height it asks for. PopoverGroupRow is the only row that takes new values after
 * construction, through updateFigures and showFigures.
 */
#include "design/Rows.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "design/AccessibleElement.h"
#include "design/Accessibility.h"
#include "design/Chip.h"
#include "design/RangeSegments.h"
#include "design/RowLayout.h"
#include "design/Sparkline.h"
#include "design/Surface.h"
#include "design/Symbols.h"
#include "design/WrappedText.h"

namespace {

using RowLayout::addSpacer;
using RowLayout::column;

QBoxLayout* bareRow(QWidget* owner, int spacing, const QMargins& margins = {}) {
  return RowLayout::row(owner, spacing, margins);
}

// Rounds the side up to whole pixels, so a 16.5 side gives a 17 px square that the painted square
// fits inside.
void fixSquare(QWidget& widget, double side) {
  const int pixels = int(std::ceil(side));
  widget.setFixedSize(pixels, pixels);
}

}  // namespace

GroupIconView::GroupIconView(GroupIcon icon, double size, double cornerRadius, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size), cornerRadius_(cornerRadius) {
  fixSquare(*this, size_);
  Accessibility::hide(*this);
}

void GroupIconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF square(0, 0, size_, size_);
  if (const QImage* image = icon_.imageValue()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of 0 or less draws the image with square corners and sets no clip.
    if (cornerRadius_ > 0) {
      QPainterPath clip;
      clip.addRoundedRect(square, cornerRadius_, cornerRadius_);
      painter.setClipPath(clip);
    }
    painter.drawImage(square, *image);
    return;
  }
  // A GroupIcon that holds no image holds a symbol name, so this dereference reads the variant's
  // other alternative.
  Symbols::draw(painter, square, *icon_.symbolName(), glyphSize(size_), Palette::secondaryLabel().color());
}

IconCircle::Colors IconCircle::colors(Tone tone) {
  switch (tone) {
    case Tone::neutral:
      return {&Palette::secondaryLabel(), &SurfaceFill::trackOnGlass()};
    case Tone::data:
      return {&Palette::data(), &Palette::dataSoft()};
    case Tone::warning:
      return {&Palette::warn(), &Palette::warnSoft()};
    case Tone::cardOnWarning:
      return {&Palette::warnDot(), &Palette::knob()};
  }
  // Reached only for a value outside the enum's four; it uses the neutral pair.
  return {&Palette::secondaryLabel(), &SurfaceFill::trackOnGlass()};
}

IconCircle::IconCircle(std::string symbol, Tone tone, double size, double glyph, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tone_(tone), size_(size), glyph_(glyph) {
  fixSquare(*this, size_);
  Accessibility::hide(*this);
}

void IconCircle::paintEvent(QPaintEvent*) {
  const Colors pair = colors(tone_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, size_, size_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(pair.fill->color());
  painter.drawEllipse(square);
  Symbols::draw(painter, square, symbol_, glyph_, pair.glyph->color(), FontWeight::medium);
}

DisclosureChevron::DisclosureChevron(bool expanded, double opacity, QWidget* parent)
    : QWidget(parent), expanded_(expanded), opacity_(opacity) {
  fixSquare(*this, size);
  Accessibility::hide(*this);
}

void DisclosureChevron::paintEvent(QPaintEvent*) {
  // At zero opacity nothing is painted, but the fixed size set in the constructor keeps the
  // chevron's place in the row.
  if (opacity_ <= 0) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Rotating about the widget's centre, with the glyph square centred on the origin, turns the
  // chevron in place; 90 degrees clockwise points it down.
  painter.translate(width() / 2.0, height() / 2.0);
  painter.rotate(angle(expanded_));
  const QRectF square(-size / 2, -size / 2, size, size);
  Symbols::draw(painter, square, "chevron.right", size, Palette::secondaryLabel().color(opacity_),
                FontWeight::semibold);
}

FigureLine::FigureLine(const QString& value, const LineTextLook& valueLook, std::optional<Unit> unit, QWidget* parent)
    : QWidget(parent), value_(value), look_(valueLook), unit_(std::move(unit)) {
  // The width may go below sizeHint only when the figure can scale down or elide; otherwise it
  // stays fixed.
  const bool shrinks = look_.minimumScale < 1 || look_.elide != Qt::ElideNone;
  setSizePolicy(shrinks ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Assistive tools read figure and unit as one name with a space between: "42" and "%" give "42
  // %".
  QString name = value_;
  if (unit_) {
    name += QLatin1Char(' ') + unit_->text;
  }
  AccessibleElement::text(*this);
  setAccessibleName(name);
}

double FigureLine::unitWidth() const {
  return unit_ ? QFontMetricsF(unit_->style.font()).horizontalAdvance(unit_->text) : 0;
}

namespace {
constexpr double figureSpacing = 3;
}  // namespace

LineTextFit::Fit FigureLine::valueFit() const {
  // The figure gets what is left after the unit and its 3 spacing: a 100 wide widget with a 20
  // wide unit leaves 77.
  const double room = width() - (unit_ ? unitWidth() + figureSpacing : 0);
  return LineTextFit::fit(value_, look_, room);
}

QSize FigureLine::sizeHint() const {
  const QFontMetricsF value(look_.style.font());
  // The height is the larger ascent plus the larger descent of the two fonts, so both texts fit on
  // one baseline; paintEvent puts that baseline at the same larger ascent.
  double ascent = value.ascent();
  double descent = value.descent();
  double wide = LineTextFit::width(value_, look_.style, look_.monospacedDigits);
  if (unit_) {
    const QFontMetricsF unit(unit_->style.font());
    ascent = std::max(ascent, unit.ascent());
    descent = std::max(descent, unit.descent());
    wide += figureSpacing + unitWidth();
  }
  return {int(std::ceil(wide)), int(std::ceil(ascent + descent))};
}

QSize FigureLine::minimumSizeHint() const {
  const QSize ideal = sizeHint();
  if (sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) {
    return ideal;
  }
  // When the figure can shrink, only the unit and its spacing are kept (0 without a unit);
  // valueFit then fits the figure into whatever width the layout gives.
  return {int(std::ceil(unit_ ? unitWidth() + figureSpacing : 0)), ideal.height()};
}

void FigureLine::paintEvent(QPaintEvent*) {
  const QFontMetricsF value(look_.style.font());
  double ascent = value.ascent();
  if (unit_) {
    ascent = std::max(ascent, QFontMetricsF(unit_->style.font()).ascent());
  }
  // The figure is drawn at the size and text chosen for the current width, not at its ideal size.
  const LineTextFit::Fit fit = valueFit();
  const TextStyle fitted = look_.style.withSize(fit.size);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A look or unit without its own colour falls back to the label or secondary label colour.
  painter.setPen((look_.color != nullptr ? look_.color : &Palette::label())->color());
  drawLine(painter, 0, ascent, fit.text, fitted, look_.monospacedDigits);
  if (unit_) {
    // The unit starts after the fitted figure, so it follows a shrunk or shortened figure and not
    // the full room.
    const double x = LineTextFit::width(fit.text, fitted, look_.monospacedDigits) + figureSpacing;
    painter.setPen((unit_->color != nullptr ? unit_->color : &Palette::secondaryLabel())->color());
    drawLine(painter, x, ascent, unit_->text, unit_->style, false);
  }
}

double ProportionBar::fillWidth(double width, double fraction) {
  double base = 0;
  // Shares above 1 fill the whole track; 0, negative shares and NaN fail both tests and leave 0.
  // On a 200 wide track: 0.25 gives 50, 0.02 gives 4 and is raised to 8, 1.5 gives 200.
  if (fraction > 0 && fraction > 1) {
    base = width;
  } else if (fraction > 0) {
    base = width * fraction;
  }
  return std::max(base, minimumFill);
}

ProportionBar::ProportionBar(double fraction, bool isLeader, QWidget* parent)
    : QWidget(parent), fraction_(fraction), isLeader_(isLeader) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(height));
  Accessibility::hide(*this);
}

void ProportionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Half the height as radius makes both ends fully round; the fill is drawn over the track with
  // the same radius.
  const double radius = height / 2;
  painter.setBrush(SurfaceFill::trackOnGlass().color());
  painter.drawRoundedRect(QRectF(0, 0, width(), height), radius, radius);
  painter.setBrush(Palette::data().color(fillOpacity(isLeader_)));
  painter.drawRoundedRect(QRectF(0, 0, fillWidth(width(), fraction_), height), radius, radius);
}

double PopoverGroupRow::sparklineOpacity(Emphasis emphasis) {
  switch (emphasis) {
    case Emphasis::top:
      return 1.0;
    case Emphasis::normal:
      return 0.55;
    case Emphasis::rest:
      return 0.35;
  }
  // Reached only for a value outside the enum; the trend line is then drawn at full opacity.
  return 1.0;
}

PopoverGroupRow::PopoverGroupRow(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  auto* row = bareRow(this, 8, QMargins(0, 2, 0, 2));
  row->addWidget(new GroupIconView(fields_.icon, 16));
  row->addWidget(new LineText(fields_.name, {systemFont(13), &Palette::label(), false, Qt::ElideMiddle}));
  if (fields_.chip) {
    row->addWidget(new Chip(*fields_.chip, Chip::Kind::small, Chip::Size::popover));
  }
  // The flexible space after the name and chip pushes the trend line and figure to the right edge.
  addSpacer(*row, 4);
  sparkline_ = new SparklineView;
  sparkline_->setFixedSize(56, 22);
  row->addWidget(sparkline_);
  value_ = new LineText(fields_.value, {systemFont(13, semiboldWeight), &Palette::label(), true});
  value_->setAlignment(Qt::AlignRight);
  row->addWidget(value_);
  // The first figures go through the same path as every later update.
  showFigures();
  AccessibleElement::combine(*this);
}

bool PopoverGroupRow::updateFigures(Fields fields) {
  // Rows are matched by icon, name and chip; when any differs the caller has to build a new row.
  // Icons compare by pixels or by symbol name.
  if (fields.icon != fields_.icon || fields.name != fields_.name || fields.chip != fields_.chip) {
    return false;
  }
  fields_ = std::move(fields);
  showFigures();
  return true;
}

void PopoverGroupRow::showFigures() {
  sparkline_->setSparkline(Sparkline{fields_.sparkline, fields_.slotCount, fields_.scale, fields_.usual,
                                     sparklineOpacity(fields_.emphasis), 2});
  value_->setText(fields_.value);
  // Set again for each text, the minimum width grows and shrinks with the figure but never drops
  // below 28, so a short figure keeps a 28 px right-aligned slot.
  value_->setMinimumWidth(std::max(28, value_->sizeHint().width()));
}

const DynamicColor& AttentionRow::valueColor(IconCircle::Tone tone) {
  // Every tone other than neutral, data included, gets the warning colour.
  return tone == IconCircle::Tone::neutral ? Palette::secondaryLabel() : Palette::warn();
}

AttentionRow::AttentionRow(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  auto* row = bareRow(this, 10, QMargins(0, 6, 0, 6));
  row->addWidget(new IconCircle(fields_.symbol, fields_.tone, 28, 14));
  auto* title = new WrappedText({{fields_.title, &Palette::label()}}, systemFont(13, semiboldWeight), 0, 2);
  // Only the title stretches, so the figure and chevron keep their natural width at the right.
  title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(title, 1, Qt::AlignVCenter);
  if (fields_.value) {
    row->addWidget(
        new LineText(*fields_.value, {systemFont(12, semiboldWeight), &valueColor(fields_.tone), true}));
  }
  if (fields_.showsDisclosure) {
    row->addWidget(new DisclosureChevron);
  }
  AccessibleElement::combine(*this);
}

double RowButtonStyle::highlightOpacity(bool pressed, bool hovered) {
  // Pressing wins over hovering: a pressed row under the pointer shows 1.0, not 0.6.
  if (pressed) {
    return 1.0;
  }
  return hovered ? 0.6 : 0;
}

RowButton::RowButton(QWidget* row, RowButtonStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
  // Layout margins are whole pixels, so the outset is rounded: 4.5 becomes 5 on each side.
  const int outset = int(std::lround(style_.outset));
  auto* layout = bareRow(this, 0, QMargins(outset, 0, outset, 0));
  // Mouse events pass through the row and its children to this button, so clicks and hover
  // anywhere in the frame reach it.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(row);
  setSizePolicy(row->sizePolicy().horizontalPolicy(), row->sizePolicy().verticalPolicy());
  AccessibleElement::combine(*this);
  AccessibleElement::setTraits(*this, {.button = true});
}

// The layout's hint includes the outset margins, so the button asks for the row's width plus twice
// the outset.
QSize RowButton::sizeHint() const { return layout()->sizeHint(); }

void RowButton::paintEvent(QPaintEvent*) {
  const double opacity = highlightOpacity();
  if (opacity <= 0) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The highlight fills the whole button, margins included, so it reaches past the row on both
  // sides.
  shape.addRoundedRect(QRectF(rect()), RowButtonStyle::radius, RowButtonStyle::radius);
  painter.fillPath(shape, SurfaceFill::trackOnGlass().color(opacity));
}

void RowButton::enterEvent(QEnterEvent* event) {
  // Hover only changes the painted highlight, so a repaint is asked for here.
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

ValueWithUnit::ValueWithUnit(const QString& value, const std::optional<QString>& unit, const TextStyle& style,
                             double unitSize, QWidget* parent)
    : FigureLine(value, {style, &Palette::label(), true},
                 unit ? std::optional<Unit>(Unit{*unit, unitStyle(style, unitSize), &Palette::secondaryLabel()})
                      : std::nullopt,
                 parent) {
  AccessibleElement::combine(*this);
}

StrokeStyle ChartCaption::lineStroke() { return RangeCaption::dottedStroke(); }

ChartCaption::ChartCaption(const QString& start, const QString& end, QWidget* parent) : QWidget(parent) {
  // Only the line stretches, so the labels keep their width at the ends and the line takes the
  // free width between them, 8 from each.
  auto* row = bareRow(this, 8);
  const LineTextLook look{systemFont(11), &Palette::secondaryLabel()};
  row->addWidget(new LineText(start, look));
  row->addWidget(new ChartCaptionLine, 1);
  row->addWidget(new LineText(end, look));
}

ChartCaptionLine::ChartCaptionLine(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The 1.5 line height is rounded up to a 2 px widget; the path is still drawn in a rect 1.5
  // high.
  setFixedHeight(int(std::ceil(ChartCaption::lineHeight)));
  Accessibility::hide(*this);
}

void ChartCaptionLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(ChartCaption::lineStroke().pen());
  painter.drawPath(RangeCaption::dottedLine(QRectF(0, 0, width(), ChartCaption::lineHeight)));
}

PopoverBarRow::PopoverBarRow(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  // Two layers 5 apart: icon, name and figure on top, the bar under them across the row's width.
  auto* stack = column(this, 5);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  stack->addLayout(top);
  top->addWidget(new GroupIconView(fields_.icon, 16));
  top->addWidget(new LineText(fields_.name, {systemFont(13), &Palette::label(), false, Qt::ElideMiddle}));
  // Pushes the figure to the right end, keeping at least 6 plus the spacing between it and the
  // name.
  addSpacer(*top, 6);
  top->addWidget(new LineText(fields_.value, {systemFont(13, semiboldWeight), &Palette::label(), true}));
  bar_ = new ProportionBar(fields_.fraction, fields_.isLeader);
  stack->addWidget(bar_);
  AccessibleElement::combine(*this);
}
