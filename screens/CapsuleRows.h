#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "design/TimelineParts.h"
#include "screens/TimelineActions.h"
#include "ui/features/timeline/TimelineScreenContent.h"

// The lanes of labelled capsules under the Timeline chart: findings, crash
// bursts and other stretches of time, on at most three lanes; a capsule that
// finds no room is left out. It places them for the width it last measured,
// which starts at 0, so the first layout is one empty lane and the capsules
// appear once the rows have their width. A click on a finding's capsule opens
// the finding.
class CapsuleRows : public QWidget {
  Q_OBJECT

 public:
  CapsuleRows(TimelineScreenContent content, TimelineActions actions, QWidget* parent = nullptr);

  static EventCapsule::Tone tone(TimelineCapsule::Tone tone);

  // The width last measured; 0 until the first layout.
  double measuredWidth() const { return width_; }
  const std::vector<CapsuleLanes::Placement>& placements() const { return placements_; }
  // The drawn capsules, in the order of the placements.
  const std::vector<EventCapsule*>& capsules() const { return capsules_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place();
  // The index of the drawn capsule under a point, if any.
  std::optional<size_t> capsuleAt(const QPoint& position) const;

  TimelineScreenContent content_;
  TimelineActions actions_;
  double width_ = 0;
  std::vector<CapsuleLanes::Placement> placements_;
  std::vector<EventCapsule*> capsules_;
  std::optional<size_t> pressed_;
};
