#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/PopoverActions.h"
#include "tests/support/TempDir.h"

// Popover actions that write what they were called with to `calls`.
struct PopoverCalls {
  std::vector<std::string> calls;

  PopoverActions actions(bool hasUpdater = true) {
    PopoverActions actions;
    actions.openDetails = [this] { calls.push_back("openDetails"); };
    actions.analyze = [this] { calls.push_back("analyze"); };
    actions.openFinding = [this](const std::string& id) { calls.push_back("openFinding(" + id + ")"); };
    actions.openSettings = [this] { calls.push_back("openSettings"); };
    if (hasUpdater) {
      actions.checkForUpdates = [this] { calls.push_back("checkForUpdates"); };
    }
    actions.quit = [this] { calls.push_back("quit"); };
    return actions;
  }

  // The calls so far; the log is emptied.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

namespace PopoverTest {

// Shows the widget as the active window, as the popover is while open.
inline void showActive(QWidget& widget) {
  widget.show();
  QApplication::setActiveWindow(&widget);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// A widget's top edge in the coordinates of `root`.
inline int top(const QWidget& widget, const QWidget& root) { return widget.mapTo(&root, QPoint()).y(); }

// Points the process-wide app icon lookup at the fixture data folder with one
// installed app, "com.example.SampleApp", for as long as it lives.
class SampleAppFolders {
 public:
  SampleAppFolders() {
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(testing_support::fixturePath("screens/xdg").string()));
    qputenv("XDG_DATA_DIRS", "/nonexistent/share");
  }
  ~SampleAppFolders() {
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
  }
  SampleAppFolders(const SampleAppFolders&) = delete;
  SampleAppFolders& operator=(const SampleAppFolders&) = delete;
};

}  // namespace PopoverTest
