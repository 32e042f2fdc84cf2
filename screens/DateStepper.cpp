/*
 * Builds a capsule row of back chevron, centred title and forward chevron from
 * TimelineWindowControls. Each chevron calls step with -1 or +1, and is enabled by canGoBack or
 * canGoForward. The title's minimum width is the largest of titleMinimumWidth, its own text and
 * every title alike, and reserveTitleWidth only ever grows it.
 */
#include "screens/DateStepper.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/Buttons.h"
#include "design/LineText.h"
#include "design/PlainText.h"
#include "design/RowLayout.h"
#include "design/Surface.h"
#include "design/Symbols.h"
#include "screens/ContentText.h"

StepperChevron::StepperChevron(std::string symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
  setFixedSize(side, side);
  setToolTip(PlainText::forToolTip(label));
  setAccessibleName(label);
}

void StepperChevron::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pressed chevron draws at 75% of the current opacity.
  painter.setOpacity(opacity() * (isDown() ? 0.75 : 1.0));
  Symbols::draw(painter, QRectF(rect()), symbol_, 10, Palette::secondaryLabel().color(), FontWeight::bold);
}

DateStepper::DateStepper(const TimelineWindowControls& controls, std::function<void(int)> step, QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = RowLayout::row(this, 0, QMargins(2, 0, 2, 0));
  // step is captured by reference only here; each click handler holds its own copy, so the
  // handlers stay valid after the constructor returns.
  auto chevron = [&step](const char* symbol, const std::string& label, bool enabled, int by) {
    auto* button = new StepperChevron(symbol, ContentText::text(label));
    button->setEnabled(enabled);
    QObject::connect(button, &QAbstractButton::clicked, button, [step, by] {
      // An empty step function makes clicks do nothing.
      if (step) {
        step(by);
      }
    });
    return button;
  };
  back_ = chevron("chevron.left", controls.backLabel, controls.canGoBack, -1);
  forward_ = chevron("chevron.right", controls.forwardLabel, controls.canGoForward, +1);

  const QString title = ContentText::text(controls.title);
  title_ = new LineText(title, {TextStyle{12, 600}, &Palette::label(), true, Qt::ElideNone});
  title_->setAlignment(Qt::AlignHCenter);
  // Room for the widest title of the same form, so that the back chevron
  // keeps its place as the windows change.
  int widest = std::max(titleMinimumWidth, title_->sizeHint().width());
  for (const std::string& alike : TimelineWindowControls::titlesAlike(controls.span)) {
    // Each alike title is measured with the title's own style and digit setting, rounded up to
    // whole pixels.
    widest = std::max(widest, int(std::ceil(LineTextFit::width(ContentText::text(alike), title_->look().style,
                                                               title_->look().monospacedDigits))));
  }
  title_->setMinimumWidth(widest);
  title_->setAccessibleName(QStringLiteral("Showing ") + title);

  row->addWidget(back_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addWidget(forward_, 0, Qt::AlignVCenter);
}

int DateStepper::reserveTitleWidth(int width) {
  // Example: a minimum of 90 and a request of 80 keep 90 and return it; a request of 120 raises
  // the minimum to 120.
  const int reserved = std::max(title_->minimumWidth(), width);
  title_->setMinimumWidth(reserved);
  return reserved;
}

void DateStepper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  drawCapsule(painter, QRectF(rect()), SurfaceFill::trackOnGlass().color());
}
