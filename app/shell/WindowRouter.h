#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>

class AppModel;
class FirstRunView;
class LiveClock;
class MainWindowView;
class QWidget;
class SettingsView;
struct ShellServices;

// The app's three windows, made on first request and kept for the run: the
// main window "main", the first-run window "first-run" and Settings. None
// opens by itself. Opening a shown window brings it forward; activating the
// app raises and focuses the window opened last that is still shown.
class WindowRouter final : public QObject {
  Q_OBJECT

 public:
  WindowRouter(AppModel& model, ShellServices& services, std::shared_ptr<LiveClock> clock, QObject* parent = nullptr);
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

  AppModel& model_;
  ShellServices& services_;
  std::shared_ptr<LiveClock> clock_;
  QPointer<MainWindowView> main_;
  QPointer<FirstRunView> firstRun_;
  QPointer<SettingsView> settings_;
  QPointer<QWidget> newest_;
};
