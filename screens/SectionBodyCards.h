#pragma once

#include <optional>
#include <string>

#include "ui/foundations/program/StateMessage.h"
#include "screens/SectionBody.h"

class LoadingCard;
class NoticeCard;
class QBoxLayout;
class QWidget;

// Takes a widget out of its layout and hides it; it is deleted once the
// current event is over, since it may be in the middle of its own (a click
// that led here). The pointer is cleared; a null one is left alone.
void dropLater(QWidget* widget);
template <typename Widget>
void dropLater(Widget*& widget) {
  dropLater(static_cast<QWidget*>(widget));
  widget = nullptr;
}

// The two cards a section's body may show instead of its content: the notice
// of its message and its loading card. `show` keeps the one the body asks for
// at the end of the layout (a notice only anew when the message changed) and
// drops the other; with content it drops both.
class SectionBodyCards {
 public:
  explicit SectionBodyCards(std::string loadingText) : loadingText_(std::move(loadingText)) {}

  void show(SectionBody body, const std::optional<StateMessage>& message, QBoxLayout& layout);

  NoticeCard* notice() const { return notice_; }
  LoadingCard* loading() const { return loading_; }

 private:
  std::string loadingText_;
  NoticeCard* notice_ = nullptr;
  LoadingCard* loading_ = nullptr;
};
