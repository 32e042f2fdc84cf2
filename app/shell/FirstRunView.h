#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppModel;
class CollectorController;
class FirstRunScreen;
class StatusItemActions;
struct ShellServices;

// The window "first-run", "Welcome to Quillmere", fixed to its content's
// size: the first-run screen bound to the collector control. Its start
// button starts the collector; on success the app is set to open at login
// (unless a login item exists), the status is read, the window closes and
// the popover opens. An error keeps the window open and shows the error;
// when the collector is unavailable its reason stands in the start's way;
// while a collector started outside Quillmere records, the window says so and
// offers no start. Where the collector would refuse the database (the
// model's status says why), the window says so and offers no start, and for
// a database a newer Quillmere wrote it offers to set it aside after the
// confirmation Settings asks too. While it is shown it follows the
// collector's state and the database's status (CollectorFollow). Without a
// collector controller the window is empty.
class FirstRunView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* title = "Welcome to Quillmere";

  // `statusItem` (may be null) shows the popover once the collector started.
  FirstRunView(AppModel& model, std::shared_ptr<CollectorController> collector, ShellServices& services,
               StatusItemActions* statusItem, QWidget* parent = nullptr);

  FirstRunScreen* screen() const { return screen_; }
  // The start button's work.
  void start();
  // "Start a New Database…": asks first, in a window-modal dialog.
  void askToStartNewDatabase();
  // The dialog while it is open.
  QMessageBox* newDatabaseDialog() const { return newDatabaseDialog_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  AppModel& model_;
  std::shared_ptr<CollectorController> collector_;
  ShellServices& services_;
  StatusItemActions* statusItem_;
  FirstRunScreen* screen_ = nullptr;
  QPointer<QMessageBox> newDatabaseDialog_;
};
