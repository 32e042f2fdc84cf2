#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "ui/foundations/services/CancellationToken.h"

class AppModel;
class LiveClock;
class MainWindowScreen;
class SectionCommands;
class VisibilityReporter;

// The main window "Quillmere": the section frame bound to the model's
// section, the live pill beside Settings on Now, and the section hosts as
// content. Its visibility reporter tells the model when the window is
// really on screen. It restores no state of its own: 1000 × 700 each time.
//
// Linux has no Dock: the activation-policy changes only write their debug
// lines, and activating means raising the window and giving it focus.
class MainWindowView final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int defaultWidth = 1000;
  static constexpr int defaultHeight = 700;

  // `clock` times the close-after debug option; `openSettings` is the
  // Settings button's action.
  MainWindowView(AppModel& model, std::shared_ptr<LiveClock> clock, std::function<void()> openSettings,
                 QWidget* parent = nullptr);
  ~MainWindowView() override;

  MainWindowScreen* screen() const { return screen_; }
  VisibilityReporter* reporter() const { return reporter_; }
  SectionCommands* commands() const { return commands_; }
  // Between being shown and being closed.
  bool isOpen() const { return closeAfter_.has_value(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void opened();
  void closed();
  void startCloseAfter();

  AppModel& model_;
  std::shared_ptr<LiveClock> clock_;
  MainWindowScreen* screen_ = nullptr;
  VisibilityReporter* reporter_ = nullptr;
  SectionCommands* commands_ = nullptr;
  // The Now section's Live pill while it is shown: hidden while the chart
  // shows a picked moment or stretch rather than the present.
  QPointer<QWidget> livePill_;
  // The close-after wait's token while the window is open.
  std::optional<CancellationToken> closeAfter_;
};
