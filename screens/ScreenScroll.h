#pragma once

#include <QMargins>
#include <QScrollArea>

#include <functional>

// The vertical scroll container every section of the main window puts its
// content in: the content padded 8 at the top and 24 on the other sides, at
// the full width and aligned to the top. With a background-tap handler, taps
// on empty background (the padding, the gaps between the content's blocks
// and inside its bare containers, the space below short content) call it once each, while controls and cards
// keep their own clicks; short content then still fills the visible height.
class ScreenScroll : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr QMargins contentMargins{24, 8, 24, 24};

  // Takes ownership of content; an empty handler means background taps do nothing.
  explicit ScreenScroll(QWidget* content, std::function<void()> onBackgroundTap = {}, QWidget* parent = nullptr);

  // Marks a bare container inside the content (a row or column that only
  // arranges its blocks): its own empty space, such as the gaps between its
  // blocks, counts as background, as the content's does.
  static void markAsBackground(QWidget& container);

  QWidget* content() const { return content_; }
  // The widget that holds the padded content (and takes the background taps).
  QWidget* frame() const { return frame_; }
  bool hasBackgroundLayer() const { return bool(onBackgroundTap_); }
  // The visible height as last measured; 0 until the first layout.
  int viewportHeight() const { return viewportHeight_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_;
  QWidget* frame_;
  std::function<void()> onBackgroundTap_;
  int viewportHeight_ = 0;
};

// Sets `area` up to scroll `content` vertically only, frameless and at the
// area's full width: for a surface that scrolls only when the screen has less
// room than it needs (the popover, the Settings form).
void scrollVerticallyOnly(QScrollArea& area, QWidget* content);

// Lays out `area`'s content now and sizes it, and the scroll range, to its
// new height, as the event loop would only a moment later: what was just
// added to the content can be scrolled into view at once.
void settleScrollContent(QScrollArea& area);
