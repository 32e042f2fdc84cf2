/*
 * Keeps at most one notice card and one loading card at the end of a section's layout, dropping
 * whichever the body no longer asks for.
 */
#include "screens/SectionBodyCards.h"

#include <QBoxLayout>

#include "screens/DropLater.h"
#include "screens/LoadingCard.h"
#include "screens/NoticeCard.h"

void SectionBodyCards::show(SectionBody body, const std::optional<StateMessage>& message, QBoxLayout& layout) {
  // A notice whose message changed is dropped as well, so the block below makes a fresh one.
  if (body != SectionBody::notice || (notice_ != nullptr && notice_->message() != message)) {
    dropLater(notice_);
  }
  if (body != SectionBody::loading) {
    dropLater(loading_);
  }
  if (body == SectionBody::notice && notice_ == nullptr) {
    notice_ = new NoticeCard(*message);
    layout.addWidget(notice_);
    notice_->show();
  }
  if (body == SectionBody::loading && loading_ == nullptr) {
    loading_ = new LoadingCard(loadingText_);
    layout.addWidget(loading_);
    loading_->show();
  }
}
