/*
 * Accepts only texts that make a URL, keeps them in arrival order until a model is attached, then
 * passes each to the model's open and brings the app forward when the model takes it.
 */
#include "app/shell/LinkReceiver.h"

#include <QUrl>

#include <algorithm>
#include <utility>

#include "ui/foundations/program/DebugLog.h"
#include "ui/model/AppModel.h"

LinkReceiver::LinkReceiver(std::function<void()> activate) : activate_(std::move(activate)) {}

bool LinkReceiver::looksLikeLink(const std::string& argument) { return argument.find("://") != std::string::npos; }

bool LinkReceiver::isURL(const std::string& text) {
  if (text.empty()) {
    return false;
  }
  const QString string = QString::fromStdString(text);
  // A line break, tab or other control character never belongs to a link,
  // wherever the text came from.
  if (std::any_of(string.begin(), string.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
    return false;
  }
  // StrictMode rejects text holding characters a URL may not carry instead of repairing it, and a
  // valid reference without a scheme, such as a bare path, is still refused below.
  const QUrl url(string, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty();
}

void LinkReceiver::receive(const std::string& text) {
  if (!isURL(text)) {
    DebugLog::write("link ignored: not a URL");
    return;
  }
  DebugLog::write("link received");
  if (attached_) {
    handle(text);
  } else {
    pending_.push_back(text);
  }
}

void LinkReceiver::attach(AppModel& model) {
  if (attached_) {
    return;
  }
  attached_ = true;
  model_ = &model;
  // The queue is moved out and emptied first, so pending() reports nothing once the receiver is
  // attached.
  const std::vector<std::string> waiting = std::exchange(pending_, {});
  for (const std::string& link : waiting) {
    handle(link);
  }
}

void LinkReceiver::handle(const std::string& link) {
  // model_ is a QPointer, so once the model is destroyed it reads null and links are dropped.
  if (model_ && model_->open(link)) {
    activate_();
  }
}
