#pragma once

#include <QMenu>

#include <functional>

class QAction;

// The window's "Quillmere" menu, as a desktop app's: "Settings…" (Ctrl+,),
// the update command, "Close Window" (Ctrl+W) and "Quit Quillmere" (Ctrl+Q).
// Its keys work while any part of the window has the focus, as do the same
// keys shown in the tray menu and the popover's menu.
class WindowMenu : public QMenu {
  Q_OBJECT

 public:
  struct Commands {
    std::function<void()> openSettings;
    // The update command's own action (its title follows what is known of updates).
    QAction* checkForUpdates = nullptr;
    std::function<void()> closeWindow;
    std::function<void()> quit;
  };

  explicit WindowMenu(Commands commands, QWidget* parent = nullptr);

  // Ctrl+W closes `window` and Ctrl+Q runs `quit`, for a window without a
  // menu bar (Settings, the welcome window).
  static void addWindowKeys(QWidget& window, std::function<void()> quit);

  QAction* settingsAction() const { return settings_; }
  QAction* closeAction() const { return close_; }
  QAction* quitAction() const { return quit_; }

 private:
  QAction* settings_;
  QAction* close_;
  QAction* quit_;
};
