/*
 * Builds the running app in dependency order: the model with its collector, the link receiver fed
 * from the command line and from the link socket, the shared shell services, the status item, the
 * window router and the bridge. The static helpers only read launch options: they pick out
 * link-like arguments, turn window options into hand-over links, and find the first link of the
 * app's own scheme that cannot be parsed. `services_.activate` calls into `router_`, which is
 * built later, so nothing may activate before the router exists. The destructor resets members in
 * an order that declaration order alone would not give.
 */
#include "app/shell/QuillmereApp.h"

#include <QTimer>
#include <QUrl>

#include <utility>

#include "app/shell/CollectorControllerFactory.h"
#include "ui/foundations/program/DebugLog.h"
#include "app/shell/AppBridge.h"
#include "app/shell/Desktop.h"
#include "app/shell/LinkHandOff.h"
#include "app/shell/LinkReceiver.h"
#include "app/shell/LoginItem.h"
#include "app/shell/SharedAgentHandOff.h"
#include "app/shell/StandardScreens.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/TrayStatusItemBackend.h"
#include "app/shell/Updates.h"
#include "app/shell/WindowRouter.h"
#include "core/findings/AppLink.h"
#include "core/storage/StoreLocation.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/collector/CollectorController.h"
#include "ui/foundations/live/LiveMonitor.h"
#include "ui/foundations/live/SystemLiveClock.h"
#include "ui/foundations/live/SystemLiveSampler.h"
#include "ui/foundations/services/UserDefaults.h"

// Keeps the arguments' order; whatever `LinkReceiver::looksLikeLink` rejects is dropped silently.
std::vector<std::string> QuillmereApp::commandLineLinks(const LaunchOptions& options) {
  std::vector<std::string> links;
  for (const std::string& argument : options.otherArguments) {
    if (LinkReceiver::looksLikeLink(argument)) {
      links.push_back(argument);
    }
  }
  return links;
}

// The order is fixed: the section link first, then the settings link, then the command line's own
// links. With both options set, two section links come before any given link.
std::vector<std::string> QuillmereApp::handOverLinks(const LaunchOptions& options) {
  std::vector<std::string> links;
  if (options.openSection) {
    links.push_back(AppLink::section(std::string(toString(*options.openSection))).url());
  }
  if (options.opensSettings) {
    links.push_back(AppLink::section("settings").url());
  }
  const std::vector<std::string> given = commandLineLinks(options);
  links.insert(links.end(), given.begin(), given.end());
  return links;
}

std::optional<std::string> QuillmereApp::unknownLinkProblem(const LaunchOptions& options) {
  // Window sections and popover sections together name every section a link may open.
  std::vector<std::string_view> sections(AppLink::windowSections.begin(), AppLink::windowSections.end());
  sections.insert(sections.end(), AppLink::popoverSections.begin(), AppLink::popoverSections.end());
  std::string named;
  // Joins the names with commas and a final " or ": three names a, b, c give "a, b or c", one name
  // gives just that name.
  for (size_t index = 0; index < sections.size(); ++index) {
    named += std::string(index == 0 ? "" : index + 1 == sections.size() ? " or " : ", ") + std::string(sections[index]);
  }
  // Only URLs of the app's scheme, compared without case, are judged.
  for (const std::string& link : commandLineLinks(options)) {
    // Another scheme, or no URL at all, is passed over as it always was.
    if (!LinkReceiver::isURL(link) ||
        QUrl(QString::fromStdString(link)).scheme().compare(QLatin1StringView(AppLink::scheme.data(),
                                                                               AppLink::scheme.size()),
                                                            Qt::CaseInsensitive) != 0) {
      continue;
    }
    // The first unparsable link decides; later links are not examined.
    if (!AppLink::parse(link)) {
      return link + " is not a link Quillmere opens; it opens quillmere://section/<section> (" + named +
             ") and quillmere://finding/<id>";
    }
  }
  // Also reached when the command line holds no links.
  return std::nullopt;
}

QuillmereApp::QuillmereApp(Launch launch, std::unique_ptr<StatusItemBackend> backend)
    : launch_(std::move(launch)), clock_(std::make_shared<SystemLiveClock>()) {
  const LaunchOptions& options = launch_.options;
  // `isDefaultDatabase` is true only when the resolved path equals the default path.
  const std::string databasePath = options.resolvedDatabasePath(launch_.environment, launch_.home);
  const bool isDefaultDatabase = databasePath == StoreLocation::defaultDatabasePath(launch_.environment, launch_.home);

  UserDefaults& defaults = UserDefaults::standard();
  model_ = std::make_unique<AppModel>(options, databasePath, isDefaultDatabase, std::make_shared<SystemLiveSampler>(),
                                      clock_, AppEnvironment::system(), LiveMonitor::defaultInterval,
                                      launch_.environment, defaults, AppModelFactory::standard());
  model_->setCollector(makeCollectorController(options, launch_.home));
  model_->dayTimeline().attachDefaults(defaults);
  // The section makers are registered before the router or any window can build a section.
  SectionHosts::registerStandardScreens();

  // The one hand-off that every host of the app shares.
  services_ = ShellServices::standard(sharedAgentHandOff(), clock_, LoginItem::launchArguments(options));
  // The router comes with the status item below, before anything activates.
  services_.activate = [this] { router_->activate(); };

  // The links of the command line wait for the model like early links.
  links_ = std::make_unique<LinkReceiver>(services_.activate);
  // Links received here cannot be handled yet and are held until `attach` below.
  for (const std::string& link : commandLineLinks(options)) {
    links_->receive(link);
  }
  // Without a socket, later launches have nowhere to hand links; the app runs on without that.
  if (launch_.linkSocket) {
    linkServer_ = std::make_unique<LinkHandOff>(*launch_.linkSocket, databasePath,
                                                [receiver = links_.get()](const std::string& link) { receiver->receive(link); });
    // A failed listen is only logged; construction continues.
    if (!linkServer_->listen()) {
      DebugLog::log([&] { return "links: cannot listen at " + *launch_.linkSocket; });
    }
  }

  Updates::shared();
  // The status item before the router: the windows the router makes reach it.
  statusItem_ = std::make_unique<StatusItemController>(
      *model_, backend ? std::move(backend) : std::make_unique<TrayStatusItemBackend>(), services_);
  // The router takes the status item's pointer, so the status item has to exist first.
  router_ = std::make_unique<WindowRouter>(*model_, services_, clock_, statusItem_.get());
  // Attaching the model releases the held links, which may call `activate`, which needs `router_`.
  links_->attach(*model_);

  // The bridge runs whether or not a tray shows the status item.
  AppBridge::Windows windows;
  // These lambdas hold raw router pointers; the destructor resets `bridge_` before `router_`, so
  // they never outlive it.
  windows.openWindow = [router = router_.get()](std::string_view id) { router->openWindow(id); };
  windows.openSettings = [router = router_.get()] { router->openSettings(); };
  windows.activate = services_.activate;
  windows.defaults = services_.defaults;
  bridge_ = std::make_unique<AppBridge>(*model_, statusItem_.get(), std::move(windows));
  // A zero timeout runs `start` on the first turn of the event loop, after construction has
  // finished. Because `bridge_` is the context object, the call is dropped if the bridge is
  // destroyed first.
  QTimer::singleShot(0, bridge_.get(), [bridge = bridge_.get()] { bridge->start(); });
}

// In reverse declaration order, `statusItem_` would go before `router_`. The explicit resets
// remove the bridge and the link server first, then the router, then the status item.
QuillmereApp::~QuillmereApp() {
  bridge_.reset();
  // The link server's callback holds a raw pointer to `links_`, so the server goes before the
  // receiver.
  linkServer_.reset();
  // The windows before the status item they reach.
  router_.reset();
  statusItem_.reset();
}
