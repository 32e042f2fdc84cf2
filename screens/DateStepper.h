#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <string>

#include "ui/features/timeline/TimelineWindowControls.h"

class LineText;

// One chevron of the date stepper: the symbol, 10 px bold in the secondary
// label colour, centred in a 26 × 26 square that takes clicks; dimmed to 0.35
// and inert while it cannot step.
class StepperChevron : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int side = 26;
  static constexpr double dimmedOpacity = 0.35;

  StepperChevron(std::string symbol, const QString& label, QWidget* parent = nullptr);

  const std::string& symbol() const { return symbol_; }
  // 1 while it can step, else 0.35.
  double opacity() const { return isEnabled() ? 1.0 : dimmedOpacity; }

  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
};

// Steps the Timeline's window back and forward and names the window shown:
// the back chevron, the window's title (one line, at least 84 wide and as
// wide as the widest of its titles alike) and the
// forward chevron on a capsule of the track colour. It holds nothing: the
// new window's controls arrive with the next content.
class DateStepper : public QWidget {
  Q_OBJECT

 public:
  static constexpr int titleMinimumWidth = 84;

  // `step` gets -1 for back and +1 for forward.
  DateStepper(const TimelineWindowControls& controls, std::function<void(int)> step, QWidget* parent = nullptr);

  // Keeps the title at least `width` wide (a wider title keeps its own
  // width): the width it takes now.
  int reserveTitleWidth(int width);

  StepperChevron* backButton() const { return back_; }
  StepperChevron* forwardButton() const { return forward_; }
  LineText* titleText() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StepperChevron* back_;
  LineText* title_;
  StepperChevron* forward_;
};
