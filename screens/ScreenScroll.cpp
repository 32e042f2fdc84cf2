#include "screens/ScreenScroll.h"

#include <QLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* backgroundProperty = "quillmereScrollBackground";

// The padded content's frame. With a handler it counts a click as a background
// tap when it starts and ends on nothing but the frame or the content's own
// bare container: a click on any block inside (a card, a label, a control)
// belongs to that block.
class ScrollFrame : public QWidget {
 public:
  ScrollFrame(QWidget* content, std::function<void()> onTap) : content_(content), onTap_(std::move(onTap)) {}

  // At least the padded content's height, and at least `height`.
  void setMinimumFrameHeight(int height) {
    minimumFrameHeight_ = height;
    updateGeometry();
  }
  int minimumFrameHeight() const { return minimumFrameHeight_; }
  QSize minimumSizeHint() const override {
    const QSize padded = QWidget::minimumSizeHint();
    return {padded.width(), std::max(padded.height(), minimumFrameHeight_)};
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = onTap_ && event->button() == Qt::LeftButton && isBackground(event->position().toPoint());
    event->setAccepted(pressed_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
                        isBackground(event->position().toPoint());
    pressed_ = false;
    event->setAccepted(tapped);
    if (tapped) {
      onTap_();
    }
  }

 private:
  bool isBackground(const QPoint& position) const {
    const QWidget* hit = childAt(position);
    return hit == nullptr || hit == content_ || hit->property(backgroundProperty).toBool();
  }

  QWidget* content_;
  std::function<void()> onTap_;
  bool pressed_ = false;
  int minimumFrameHeight_ = 0;
};

}  // namespace

void ScreenScroll::markAsBackground(QWidget& container) { container.setProperty(backgroundProperty, true); }

ScreenScroll::ScreenScroll(QWidget* content, std::function<void()> onBackgroundTap, QWidget* parent)
    : QScrollArea(parent), content_(content), onBackgroundTap_(std::move(onBackgroundTap)) {
  frame_ = new ScrollFrame(content_, onBackgroundTap_);
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(contentMargins);
  column->setSpacing(0);
  column->addWidget(content_);
  column->addStretch(1);

  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(true);
  // The window's background shows through.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  frame_->setAutoFillBackground(false);
  setWidget(frame_);
}

void ScreenScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  const int height = viewport()->height();
  if (height != viewportHeight_) {
    viewportHeight_ = height;
    if (onBackgroundTap_) {
      static_cast<ScrollFrame*>(frame_)->setMinimumFrameHeight(viewportHeight_);
    }
  }
}

void scrollVerticallyOnly(QScrollArea& area, QWidget* content) {
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setWidgetResizable(true);
  area.setWidget(content);
}

void settleScrollContent(QScrollArea& area) {
  QWidget* content = area.widget();
  if (content == nullptr) {
    return;
  }
  if (QLayout* layout = content->layout()) {
    layout->activate();
  }
  // Set anew, it makes the area size its content to the new height and set
  // the scroll range by it at once; the content's layout follows the resize.
  area.setWidgetResizable(area.widgetResizable());
  // A block whose size stayed the same got no resize to place what changed
  // inside it; parents come before their children here.
  for (QWidget* child : content->findChildren<QWidget*>()) {
    if (QLayout* layout = child->layout()) {
      layout->activate();
    }
  }
}
