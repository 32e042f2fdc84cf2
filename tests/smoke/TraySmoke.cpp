// A smoke test of the real app on a real X display (Xvfb, started around this
// program by xvfb-run) with trayer as tray host: the tray icon appears, and
// "--open-window now" shows a main window that is not blank. Exit status 0
// on success, 1 on failure, 77 when the display or trayer is missing.

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <set>

#include "tests/smoke/IsolatedHome.h"

namespace {

constexpr int trayHeight = 24;

QImage screenshot() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage() : QImage();
}

// The pixels of a rectangle that differ between two shots.
int changedPixels(const QImage& before, const QImage& after, const QRect& area) {
  int changed = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
  }
  return changed;
}

int distinctColours(const QImage& image, const QRect& area) {
  std::set<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      colours.insert(image.pixel(x, y));
    }
  }
  return static_cast<int>(colours.size());
}

int fail(const char* message) {
  std::fprintf(stderr, "tray smoke: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <Quillmere program>\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "tray smoke: skipped, no X display (run it under xvfb-run)\n");
    return 77;
  }
  const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
  if (trayer.isEmpty()) {
    std::fprintf(stderr, "tray smoke: skipped, trayer is not installed (scripts/setup installs it)\n");
    return 77;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);

  // A tray host along the top edge, drawn white, icons on the right.
  QProcess tray;
  tray.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                      QString::number(trayHeight), "--SetDockType", "true", "--transparent", "false", "--tint",
                      "0xffffff", "--expand", "false"});
  if (!tray.waitForStarted(10000)) {
    return fail("trayer did not start");
  }
  QThread::msleep(1500);
  const QImage before = screenshot();
  if (before.isNull()) {
    return fail("no screenshot of the display");
  }

  QTemporaryDir folder;
  const QProcessEnvironment environment = isolatedHomeEnvironment(folder);
  QProcess app;
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QString::fromLocal8Bit(argv[1]),
            {"--debug-log", "--leave-collector", "--db", folder.filePath(QStringLiteral("d/q.sqlite")),
             "--open-window", "now"});
  if (!app.waitForStarted(10000)) {
    return fail("the app did not start");
  }

  // Polls until both show, for a loaded machine at most 60 s.
  QElapsedTimer timer;
  timer.start();
  bool iconShown = false;
  bool windowShown = false;
  // The tray's right end, beyond the 1000-pixel-wide window at the top left.
  const QRect trayStrip(before.width() - 200, 0, 200, trayHeight);
  const QRect below(0, trayHeight + 40, before.width(), before.height() - trayHeight - 80);
  while (timer.elapsed() < 60000 && !(iconShown && windowShown)) {
    QThread::msleep(500);
    if (app.state() == QProcess::NotRunning) {
      return fail("the app ended");
    }
    const QImage now = screenshot();
    iconShown = changedPixels(before, now, trayStrip) > 20;
    windowShown = distinctColours(now, below) > 8;
  }
  if (!iconShown) {
    return fail("no tray icon appeared in the tray");
  }
  if (!windowShown) {
    return fail("the main window is blank or missing");
  }
  std::fprintf(stderr, "tray smoke: the tray icon and the main window show\n");
  app.kill();
  app.waitForFinished(10000);
  tray.kill();
  tray.waitForFinished(10000);
  return 0;
}
