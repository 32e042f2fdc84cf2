// Test program, built into a bundle of its own (Quillmere.app/Contents/MacOS)
// that shares the app bundle's collector: launches the app as a user starts
// it (offscreen, the arguments the Quillmere program takes), waits for the
// welcome window that a first launch opens, presses its "Start Recording"
// button with a real mouse click, and waits for the outcome. Prints "set up"
// and exits 0 when the window closed after a successful start; prints the
// collector control's error (or what it waited for) and exits 1 otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/CollectorControllerFactory.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/WindowRouter.h"
#include "design/Buttons.h"
#include "desktop/WorkerThreads.h"
#include "platform/HomeFolder.h"
#include "screens/FirstRunScreen.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/collector/CollectorController.h"

namespace {

// Runs the event loop until `done` holds or a minute passed.
template <typename Condition>
bool waitUntil(Condition done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 60000) {
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

int fail(const std::string& message) {
  std::printf("%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  const LaunchOptions options = LaunchOptions::parse(arguments, "/");
  DebugLog::setEnabled(options.debugLog);
  auto app = std::make_unique<QuillmereApp>(
      QuillmereApp::Launch{options, platform::homeFolder(), processEnvironment(), std::nullopt});
  // Ends the app, then lets the work it left in the background end and hands
  // its results back, so that nothing waits for them when the program ends.
  const auto end = [&app](int status) {
    app.reset();
    WorkerThreads::shared()->waitForDone();
    QApplication::processEvents();
    return status;
  };

  auto welcome = [&] { return app->windows().firstRunWindow(); };
  if (!waitUntil([&] { return welcome() != nullptr && welcome()->isVisible(); })) {
    return end(fail("the welcome window did not open"));
  }
  FirstRunScreen* screen = welcome()->screen();
  if (screen == nullptr || screen->startButton() == nullptr || !screen->startButton()->isEnabled()) {
    return end(fail("the welcome window has no enabled Start Recording button"));
  }
  QTest::mouseClick(screen->startButton(), Qt::LeftButton);

  const auto collector = app->model().collector();
  const bool ended = waitUntil([&] {
    return !welcome()->isVisible() || (collector->lastError() && !collector->activity());
  });
  if (collector->lastError()) {
    return end(fail("error: " + *collector->lastError()));
  }
  if (!ended) {
    return end(fail("the welcome window stayed open"));
  }
  std::printf("set up\n");
  return end(0);
}
