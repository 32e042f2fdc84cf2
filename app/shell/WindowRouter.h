#pragma once

#include <QObject>
#include <QRect>
#include <QPointer>
#include <QSet>

#include <memory>
#include <string_view>

class AppModel;
class FirstRunView;
class LiveClock;
class MainWindowView;
class QWidget;
class SettingsView;
class StatusItemActions;
struct ShellServices;

// The app's three windows, made on first request and kept for the run: the
// main window "main", the first-run window "first-run" and Settings. None
// opens by itself. Opening a window, shown, hidden or minimized, brings it
// forward by WindowFront's rule; activating the app does the same for the
// window opened last that is still shown. A window opens wholly on a screen:
// centred on the screen the person works on the first time (and whenever it
// lies on no screen), moved back onto its screen (and made no larger) later.
class WindowRouter final : public QObject {
  Q_OBJECT

 public:
  // `statusItem` (may be null) is handed to the windows that reach it.
  WindowRouter(AppModel& model, ShellServices& services, std::shared_ptr<LiveClock> clock, StatusItemActions* statusItem,
               QObject* parent = nullptr);
  ~WindowRouter() override;

  // "main" or "first-run"; any other id is ignored.
  void openWindow(std::string_view id);
  void openSettings();
  void activate();

  // The windows made so far; null before their first opening.
  MainWindowView* mainWindow() const;
  FirstRunView* firstRunWindow() const;
  SettingsView* settingsWindow() const;

 private:
  void present(QWidget* window);
  QRect trayIcon() const;

  AppModel& model_;
  ShellServices& services_;
  std::shared_ptr<LiveClock> clock_;
  StatusItemActions* statusItem_;
  QPointer<MainWindowView> main_;
  QPointer<FirstRunView> firstRun_;
  QPointer<SettingsView> settings_;
  QPointer<QWidget> newest_;
  // Windows placed before; placing them again keeps their place when it is
  // on the screen.
  QSet<const QWidget*> placed_;
};
