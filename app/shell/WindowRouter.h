#pragma once

#include <QObject>
#include <QMargins>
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
// opens by itself. Opening a shown window brings it forward; activating the
// app raises and focuses the window opened last that is still shown. A
// window opens wholly on its screen: centred on the cursor's screen the
// first time, moved back onto its screen (and made no larger) later.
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
  // The title bar's and borders' share of the screen.
  static constexpr QMargins decorations{8, 32, 8, 8};

  void present(QWidget* window);
  void placeOnScreen(QWidget* window);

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
