#pragma once

#include <QString>

#include <functional>

#include "screens/CapsuleButton.h"

// Returns the Timeline's window to the latest time: a dot in the data colour
// and "Now" on a capsule. Its help, also its spoken name, says what it shows.
class LatestButton : public CapsuleButton {
  Q_OBJECT

 public:
  static Look buttonLook();

  LatestButton(const QString& help, std::function<void()> action, QWidget* parent = nullptr);
};
