#pragma once

#include <memory>
#include <string>

#include "ui/foundations/services/Pasteboard.h"

// The desktop's general clipboard through Qt. Needs a running
// QGuiApplication when text is set. Main thread only.
class ClipboardPasteboard final : public Pasteboard {
 public:
  // The one clipboard of the process.
  static std::shared_ptr<ClipboardPasteboard> general();

  void setText(const std::string& text) override;
};
