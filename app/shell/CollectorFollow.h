#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class CollectorController;
class QWidget;

// Keeps the collector's state current while a widget that shows it is on
// screen (the welcome window, Settings, the tray menu): refreshes the
// controller when the widget shows and every `interval` after, until it
// hides, so that a collector started or ended elsewhere shows within a few
// seconds. No refresh is asked while one still runs or while an operation
// runs (it ends with a refresh of its own). Owned by the widget.
class CollectorFollow final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds defaultInterval{2000};

  // `collector` gives the controller of the moment; none is not followed.
  CollectorFollow(QWidget* widget, std::function<std::shared_ptr<CollectorController>()> collector,
                  std::chrono::milliseconds interval = defaultInterval);

  // The refreshes asked for so far.
  int refreshes() const { return refreshes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QWidget* widget_;
  std::function<std::shared_ptr<CollectorController>()> collector_;
  QTimer timer_;
  bool refreshing_ = false;
  int refreshes_ = 0;
};
