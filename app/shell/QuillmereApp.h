#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/LaunchOptions.h"
#include "app/shell/ShellServices.h"
#include "app/shell/StatusItemBackend.h"

class AppBridge;
class AppModel;
class CollectorController;
class LinkHandOff;
class LinkReceiver;
class LiveClock;
class StatusItemController;
class WindowRouter;

// The menu-bar app's launch: the model and its collector controller, the
// link reception (the app's own links and those of later launches), the
// status item and the bridge that runs the launch tasks. Made once by main
// under a QApplication; lives until the process ends.
class QuillmereApp {
 public:
  // What the launch takes from the process; main gives the real ones.
  struct Launch {
    LaunchOptions options;
    std::string home;
    std::map<std::string, std::string> environment;
    // Where later launches hand their links; none when no safe place exists.
    std::optional<std::string> linkSocket;
  };

  // Builds everything, in the launch's order: the model, the collector
  // controller, the link reception with the command line's links waiting,
  // the update glue, the model attached (the waiting links handled), the
  // status item. The bridge starts from the event loop.
  explicit QuillmereApp(Launch launch, std::unique_ptr<StatusItemBackend> backend = nullptr);
  ~QuillmereApp();
  QuillmereApp(const QuillmereApp&) = delete;
  QuillmereApp& operator=(const QuillmereApp&) = delete;

  // The links among the command line's other words: each one holding "://".
  static std::vector<std::string> commandLineLinks(const LaunchOptions& options);
  // What a later launch hands to the running app: the window its options ask
  // for, as the link that opens it ("--open-window week" as
  // "quillmere://section/week", "settings" as "quillmere://section/settings"),
  // then the command line's links.
  static std::vector<std::string> handOverLinks(const LaunchOptions& options);
  // The refusal of the first link of the command line that is a URL of the
  // app's own scheme the app does not open ("quillmere://section/bogus");
  // none when every such link is one it opens.
  static std::optional<std::string> unknownLinkProblem(const LaunchOptions& options);

  AppModel& model() const { return *model_; }
  WindowRouter& windows() const { return *router_; }
  StatusItemController& statusItem() const { return *statusItem_; }

 private:
  Launch launch_;
  std::shared_ptr<LiveClock> clock_;
  std::unique_ptr<AppModel> model_;
  ShellServices services_;
  std::unique_ptr<WindowRouter> router_;
  std::unique_ptr<LinkReceiver> links_;
  std::unique_ptr<LinkHandOff> linkServer_;
  std::unique_ptr<StatusItemController> statusItem_;
  std::unique_ptr<AppBridge> bridge_;
};
