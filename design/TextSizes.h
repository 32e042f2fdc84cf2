#pragma once

#include <QSize>

#include <array>
#include <optional>
#include <utility>

// The sizes a wrapped text was laid out at, kept by its widget until the text
// or its style changes: every layout pass of a window asks them again (one
// pass on each live reading), the heights for a few widths in turn, and each
// answer would lay the text out anew.
class TextSizes {
 public:
  template <class LayOut>
  QSize sizeHint(LayOut&& layOut) {
    if (!sizeHint_) {
      sizeHint_ = layOut();
    }
    return *sizeHint_;
  }

  template <class LayOut>
  int heightForWidth(int width, LayOut&& layOut) {
    for (const auto& [knownWidth, height] : heights_) {
      if (knownWidth == width) {
        return height;
      }
    }
    const int height = layOut(width);
    heights_[next_] = {width, height};
    next_ = (next_ + 1) % heights_.size();
    return height;
  }

  void clear() { *this = TextSizes(); }

 private:
  std::optional<QSize> sizeHint_;
  // Widths below 0 are never asked for: an empty slot.
  std::array<std::pair<int, int>, 4> heights_{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
  size_t next_ = 0;
};
