#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class AppModel;
class CollectorController;
class QWidget;

// Keeps the collector's state current while a widget that shows it is on
// screen (the welcome window, Settings, the tray menu, the Now notice):
// refreshes the controller when the widget shows and every `interval` after,
// until it hides, so that a collector started or ended elsewhere shows within
// a few seconds. A beat reads only what can have changed cheaply (the lock,
// the files; CollectorController::refreshIfChanged) and asks the service
// manager in full when the widget shows and every `fullRefreshBeats` beats
// after. No refresh is asked while one still runs or while an operation runs
// (it ends with a refresh of its own). Owned by the widget.
class CollectorFollow final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds defaultInterval{2000};
  // The beats between two full refreshes: a job that changes without the
  // files (a service that failed to start) shows within this many beats.
  static constexpr int fullRefreshBeats = 15;

  // What a beat reads besides the collector.
  struct Beat {
    // Read on every beat beside the collector (the database's figures), unless
    // the last read has not ended; it calls `done` when it ended, or never
    // once its owner is gone. None reads nothing more.
    std::function<void(std::function<void()> done)> figures;
    // Whether the beat reads anything now; none: every beat does.
    std::function<bool()> wanted;
  };

  // `collector` gives the controller of the moment; none is not followed.
  CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                  std::chrono::milliseconds interval = defaultInterval);
  CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector, Beat beat,
                  std::chrono::milliseconds interval = defaultInterval);

  // The figures of a beat that reads the app model's database status, when
  // the database moved since the last beat's read.
  static void modelStatus(QPointer<AppModel> model, std::function<void()> done);
  // Follows the model's collector and database status while `widget` (the Now
  // section, the popover) shows the model's content notice and that notice
  // rests on the collector's state (AppModel::noticeAwaitsCollector), so that
  // "Not recording" goes within a beat of a collector taking the database.
  static CollectorFollow* forContentNotice(QWidget* widget, AppModel& model,
                                           std::chrono::milliseconds interval = defaultInterval);

  // The refreshes asked for so far.
  int refreshes() const { return refreshes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // `full` asks the service manager whatever changed.
  void refresh(bool full);

  QWidget* widget_;
  std::function<std::shared_ptr<CollectorController>()> collector_;
  Beat beat_;
  QTimer timer_;
  bool refreshing_ = false;
  bool readingFigures_ = false;
  int refreshes_ = 0;
  // Beats since the last full refresh.
  int lightBeats_ = 0;
};
