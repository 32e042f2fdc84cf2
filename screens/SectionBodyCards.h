#pragma once

#include <optional>
#include <string>

#include "ui/foundations/program/StateMessage.h"
#include "screens/SectionBody.h"

class LoadingCard;
class NoticeCard;
class QBoxLayout;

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
