#pragma once

#include <string>

// The desktop's general clipboard, as far as the app writes to it.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // Replaces everything on the clipboard with this plain text.
  virtual void setText(const std::string& text) = 0;
};
