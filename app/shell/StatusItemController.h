#pragma once

#include <QObject>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/OncePerTurn.h"
#include "app/shell/StatusItemActions.h"
#include "ui/foundations/program/MenuBarState.h"

class AppModel;
class CollectorController;
class PopoverView;
class StatusItemBackend;
struct ShellServices;

// The app's presence in the system tray: one icon that shows the model's
// menu-bar state, with the short battery status drawn beside the image and
// the accessibility label as tooltip. A left click toggles the popover, a
// right click closes it and pops up a menu built anew at each use (pause or
// resume, open the window, check for updates, Settings, quit), whose items
// follow the collector's state while it is open (CollectorFollow): they are
// shown, hidden or disabled in place, never removed or added while the menu
// is on screen, which would close it under the person's pointer.
//
// The icon follows the values it reads (the collector's state, the database
// status, the recent findings, the battery readings and forecast); their
// change signals are gathered into one refresh per turn of the event loop.
// The user default "showsShortStatus" is not watched: whoever changes it
// calls refreshIcon().
//
// One exists per process, made at the end of the launch and kept by the app
// for its whole run; the popover and the windows reach it through
// StatusItemActions. Main thread only.
class StatusItemController final : public QObject, public StatusItemActions {
  Q_OBJECT

 public:
  // What the icon shows at the moment.
  struct Icon {
    std::string imageName;
    // The short status beside the image.
    std::optional<std::string> title;
    std::string accessibilityLabel;

    friend bool operator==(const Icon&, const Icon&) = default;
  };

  StatusItemController(AppModel& model, std::unique_ptr<StatusItemBackend> backend, ShellServices& services,
                       QObject* parent = nullptr);
  ~StatusItemController() override;

  // Open the main window and the Settings window; they do nothing until the
  // app bridge sets them.
  std::function<void()> openWindow;
  std::function<void()> openSettings;
  // Opens the welcome window, which the menu offers while it has something
  // to say ("Set Up Collection…").
  std::function<void()> openWelcome;

  void togglePopover() override;
  void closePopover();
  void showMenu();
  void refreshIcon() override;
  // Call `openWindow` and `openSettings`.
  void showMainWindow() override { openWindow(); }
  void showSettings() override { openSettings(); }
  QRect iconGeometry() const override;

  // The menu's actions.
  void openMainWindow();
  void openSettingsWindow();
  void openWelcomeWindow();
  void pauseCollection();
  void resumeCollection();
  void quit();

  StatusItemBackend& backend() const { return *backend_; }
  PopoverView& popover() const { return *popover_; }
  bool isPopoverShown() const;
  // The menu while it is shown.
  QMenu* menu() const { return menu_; }
  const Icon& icon() const { return icon_; }
  // How often the icon was applied.
  int iconApplications() const { return iconApplications_; }

 private:
  void clicked(int click);
  std::optional<std::string> shortStatusTitle() const;
  // From the scheduled refresh: applies the icon only when it would look different.
  void refreshIconIfChanged();
  void applyIcon(MenuBarState state, const std::optional<std::string>& title);
  // Refreshes the icon once, from the event loop, however many changes come first.
  void scheduleIconRefresh();
  void watchCollector();
  // The menu's items that depend on the collector's state.
  struct CollectorItems {
    QPointer<QAction> pause;
    QPointer<QAction> resume;
    QPointer<QAction> setUp;
    // Between them and the items that are always there.
    QPointer<QAction> separator;
  };

  // All the items the menu can show, each once.
  void fillMenu(QMenu& menu);
  // Shows, hides and disables the collector's items for its state of the moment.
  void updateCollectorItems();
  // Updates the menu's items for the collector's new state, once for however
  // many changes come first.
  void scheduleMenuRefresh();
  void popoverShown();
  void popoverClosed();

  AppModel& model_;
  std::unique_ptr<StatusItemBackend> backend_;
  ShellServices& services_;
  PopoverView* popover_;
  QPointer<QMenu> menu_;
  CollectorItems collectorItems_;
  QPointer<CollectorController> watchedCollector_;
  QList<QMetaObject::Connection> collectorConnections_;
  Icon icon_;
  int iconApplications_ = 0;
  OncePerTurn iconRefresh_;
  OncePerTurn menuRefresh_;
};
