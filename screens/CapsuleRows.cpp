/*
 * Shows the timeline's event capsules as child widgets, placed by the chart geometry for the
 * current width and rebuilt whenever that width changes. Each rebuild replaces the placements and
 * the capsules together, so a drawn capsule's index is also its placement's index, which maps back
 * to the content's capsule. A left press and release on the same capsule counts as a click. Only
 * capsules whose ID yields a finding ID open anything.
 */
#include "screens/CapsuleRows.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <cmath>

#include "design/AccessibleElement.h"
#include "screens/ContentText.h"
#include "screens/TimelineChartGeometry.h"

CapsuleRows::CapsuleRows(TimelineScreenContent content, TimelineActions actions, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), actions_(std::move(actions)) {
  AccessibleElement::contain(*this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  place();
}

EventCapsule::Tone CapsuleRows::tone(TimelineCapsule::Tone tone) {
  switch (tone) {
    case TimelineCapsule::Tone::finding:
      return EventCapsule::Tone::finding;
    case TimelineCapsule::Tone::crash:
      return EventCapsule::Tone::crash;
    case TimelineCapsule::Tone::neutral:
      // Neutral, and any value outside the listed cases, ends in the neutral tone after the
      // switch.
      break;
  }
  return EventCapsule::Tone::neutral;
}

QSize CapsuleRows::sizeHint() const {
  const int height = int(std::ceil(TimelineChartGeometry::rowsHeight(TimelineChartGeometry::laneCount(placements_))));
  return {0, height};
}

QSize CapsuleRows::minimumSizeHint() const { return sizeHint(); }

void CapsuleRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A change of height alone does not re-place the capsules, because placement depends only on the
  // width.
  if (width() != width_) {
    width_ = width();
    place();
  }
}

void CapsuleRows::place() {
  for (EventCapsule* capsule : capsules_) {
    // Old capsules are hidden at once, so they vanish from the next paint, and are deleted later
    // by the event loop.
    capsule->hide();
    capsule->deleteLater();
  }
  capsules_.clear();
  placements_ = TimelineChartGeometry::capsulePlacements(content_, width_);
  for (const CapsuleLanes::Placement& placement : placements_) {
    const TimelineCapsule& capsule = content_.capsules[size_t(placement.index)];
    auto* view = new EventCapsule(capsule.symbol, ContentText::text(capsule.text), tone(capsule.tone), this);
    if (TimelineChartGeometry::capsuleFindingID(capsule.id)) {
      view->setCursor(Qt::PointingHandCursor);
    }
    // Each lane starts one lanePitch below the previous one, so lane 2 starts at 2 × lanePitch.
    view->setGeometry(int(std::lround(placement.x)), int(placement.lane * TimelineChartGeometry::lanePitch),
                      int(std::lround(placement.width)), int(EventCapsule::capsuleHeight));
    view->show();
    capsules_.push_back(view);
  }
  // Fixing the height to the lanes now in use and notifying the layout lets the parent grow or
  // shrink as the lane count changes.
  setFixedHeight(sizeHint().height());
  updateGeometry();
}

std::optional<size_t> CapsuleRows::capsuleAt(const QPoint& position) const {
  for (size_t index = 0; index < capsules_.size(); ++index) {
    if (capsules_[index]->geometry().contains(position)) {
      return index;
    }
  }
  return std::nullopt;
}

void CapsuleRows::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? capsuleAt(event->position().toPoint()) : std::nullopt;
  // Presses that miss every capsule are ignored, so they pass on to the parent widget.
  event->setAccepted(pressed_.has_value());
}

void CapsuleRows::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<size_t> released = capsuleAt(event->position().toPoint());
  const bool clicked = pressed_ && event->button() == Qt::LeftButton && released == pressed_;
  pressed_.reset();
  event->setAccepted(clicked);
  if (!clicked) {
    return;
  }
  const TimelineCapsule& capsule = content_.capsules[size_t(placements_[*released].index)];
  if (const std::optional<std::string> findingID = TimelineChartGeometry::capsuleFindingID(capsule.id)) {
    if (actions_.openFinding) {
      actions_.openFinding(*findingID);
    }
  }
}
