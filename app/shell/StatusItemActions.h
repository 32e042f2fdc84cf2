#pragma once

#include <QRect>

// What the popover and the windows ask of the app's status item. The status
// item controller implements it and hands itself to the views it makes; the
// window router hands it to the windows. A view given none skips these steps.
class StatusItemActions {
 public:
  // Opens the main window, or the Settings window, the way the app bridge
  // set it up; the caller activates the app.
  virtual void showMainWindow() = 0;
  virtual void showSettings() = 0;
  virtual void togglePopover() = 0;
  // Redraws the icon and the short status at once.
  virtual void refreshIcon() = 0;
  // The icon's place on the screen; empty where the tray shows none.
  virtual QRect iconGeometry() const { return {}; }

 protected:
  ~StatusItemActions() = default;
};
