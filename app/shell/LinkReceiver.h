#pragma once

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class AppModel;

// Takes the "quillmere://" links the app receives (from its own command line
// and from later launches) and hands them to the app model. Links that
// arrive before the model is attached wait, in arrival order, and are
// handled when it is; the first model attached stays. Each link the model
// acts on brings the app to the front. Main thread only.
class LinkReceiver {
 public:
  explicit LinkReceiver(std::function<void()> activate);
  LinkReceiver(const LinkReceiver&) = delete;
  LinkReceiver& operator=(const LinkReceiver&) = delete;

  // Whether a command-line word is meant as a link: it holds "://".
  static bool looksLikeLink(const std::string& argument);
  // Whether a text makes a URL: not empty, no control character, and valid
  // as a whole. Both the app's own command line and the hand-off of later
  // launches (on both of its ends) go by it.
  static bool isURL(const std::string& text);

  // One link arrived: "link ignored: not a URL" for a text that makes none,
  // else "link received", then handled at once or kept for the model.
  void receive(const std::string& text);
  // Gives the receiver its model and handles the waiting links in order;
  // nothing happens when it has one already.
  void attach(AppModel& model);

  const std::vector<std::string>& pending() const { return pending_; }
  bool isAttached() const { return attached_; }

 private:
  void handle(const std::string& link);

  std::function<void()> activate_;
  QPointer<AppModel> model_;
  bool attached_ = false;
  std::vector<std::string> pending_;
};
