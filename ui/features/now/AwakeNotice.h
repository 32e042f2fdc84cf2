#pragma once

#include <string>

// The notice about an app that keeps the Mac from sleeping.
struct AwakeNotice {
  // "<app> is keeping your Mac awake".
  std::string title;
  // How long it has done so, such as "3 h without sleep".
  std::string detail;

  friend bool operator==(const AwakeNotice&, const AwakeNotice&) = default;
};
