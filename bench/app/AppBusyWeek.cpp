// The app on a busy week: the real app (model, shell and screens) on the
// offscreen platform, reading a database of a busy week that ends now. It
// prints one line per figure:
//   - for each section, the time from asking for it to its content drawn
//     (Now with the window's opening, Timeline today and the day before,
//     Consumers today and the last 7 days, Findings, Week);
//   - the store's first answer for the current week's usage report;
//   - the app's resident memory: its peak, and at the end of each idle phase.
//     The store's first week answer is timed in the same process before the
//     app starts; the high-water mark is reset after it (by writing "5" to
//     /proc/self/clear_refs), so the peak is the app's own;
//   - its CPU time over the idle phases (window on Now, popover open, both
//     closed), as a share of one core.
// With --now-only it opens the window on Now and prints only that idle
// phase's CPU and memory, under the name given (bench/app-busy-week runs it
// so while a real collector records into the database).
// With --first-section it prints one figure instead: the app launched with
// its window open on that section, as `Quillmere --open-window <section>`
// does, the time from the debug log's "window visible" to its last store read
// other than a warm-up, as a person reads it off the log, with the process's
// CPU time by then (user and system) and its peak resident memory, each
// beside its goal (1 s, 250 MB).
//
// Usage: bench_AppBusyWeek [--days N] [--db PATH] [--make-db PATH] [--idle-seconds N] [--debug-log 1]
//                          [--first-week-only 1] [--first-section SECTION] [--now-only NAME]
//   --days N                 days of busy history written (default 7; 16 is a
//                            machine's steady state, the minute tier's retention)
//   --make-db PATH           writes the busy history ending now to PATH and exits
//   --db PATH                reads PATH instead of a new busy week in a scratch folder
//   --debug-log 1            writes the app's debug log (timed store reads) to stderr
//   --first-week-only 1      exits after the store's first week answer (to profile it)
//   --first-section SECTION  times that section opened first ("now", "timeline",
//                            "consumers", "findings", "week") and exits
//   --now-only NAME          idles on Now alone and prints "cpu idle NAME" and
//                            "memory NAME"
// bench/app-busy-week runs it several times and prints the medians.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/CollectorControllerFactory.h"
#include "ui/foundations/program/LaunchOptions.h"
#include "app/shell/MainWindowView.h"
#include "app/shell/QuillmereApp.h"
#include "app/shell/StatusItemBackend.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowRouter.h"
#include "bench/BusyWeek.h"
#include "bench/ScratchFolder.h"
#include "core/reader/StoreReader.h"
#include "core/reader/UsageTotalsCache.h"
#include "platform/linux/HeapRelease.h"
#include "ui/model/AppModel.h"
#include "ui/foundations/program/DebugLog.h"
#include "ui/features/timeline/DayTimelineContract.h"
#include "ui/features/findings/FindingsModel.h"
#include "ui/foundations/text/LocalCalendar.h"
#include "ui/features/now/NowHistoryContract.h"
#include "ui/features/consumers/ReportModel.h"
#include "ui/features/week/WeekContract.h"

namespace {

// A tray that holds an icon at a known place, so the popover can open.
class BenchTray final : public StatusItemBackend {
 public:
  bool hasButton() const override { return true; }
  void setIcon(const QPixmap&) override {}
  void setToolTip(const QString&) override {}
  QRect geometry() const override { return QRect(900, 0, 24, 24); }
  void popUpMenu(QMenu&) override {}
};

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The busy history of `days` days whose last minute is the current one.
void makeDatabase(const std::string& path, int64_t days) {
  BusyWeek::writeBusyWeek(path, BusyWeek::firstMinuteEndingAt(nowSeconds(), days), days);
}

// A field of /proc/self/status in kB, as MB.
double statusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
  }
  return 0;
}

// The process's CPU time so far, in seconds: in user mode and in the kernel.
struct CpuTime {
  double user = 0;
  double system = 0;

  static CpuTime now() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
  }

 private:
  static double seconds(const timeval& value) {
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
  }
};

double cpuSeconds() {
  const CpuTime used = CpuTime::now();
  return used.user + used.system;
}

// The goals of a section's first load on the busy history.
constexpr double firstLoadGoalMs = 1000;
constexpr double peakGoalMegabytes = 250;

// Runs the event loop until `ready` holds (checked every 2 ms) or `limit` ran out.
bool runUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::minutes(2)) {
  if (ready()) {
    return true;
  }
  QEventLoop loop;
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (ready()) {
      loop.quit();
    }
  });
  QTimer::singleShot(limit, &loop, [&] { loop.quit(); });
  check.start();
  loop.exec();
  return ready();
}

// Runs the event loop for `duration` without looking at anything.
void runFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, [&] { loop.quit(); });
  loop.exec();
}

// The debug log's lines as they are written, each with the moment it came
// (from any thread) and the process's CPU time by then, passed on to stderr
// when asked.
class LogTimes {
 public:
  using Clock = std::chrono::steady_clock;
  struct Line {
    Clock::time_point at;
    CpuTime cpu;
    std::string text;
  };

  explicit LogTimes(bool echo)
      : pin_(DebugLog::Output{nullptr, [this, echo](std::string_view line) {
                                const CpuTime cpu = CpuTime::now();
                                const std::lock_guard lock(mutex_);
                                lines_.push_back(Line{Clock::now(), cpu, std::string(line)});
                                if (echo) {
                                  std::fwrite(line.data(), 1, line.size(), stderr);
                                }
                              }}) {
    DebugLog::setEnabled(true);
  }

  // The first line holding `text`.
  std::optional<Clock::time_point> first(std::string_view text) const {
    const std::lock_guard lock(mutex_);
    for (const Line& line : lines_) {
      if (line.text.find(text) != std::string::npos) {
        return line.at;
      }
    }
    return std::nullopt;
  }

  // The last store read's line other than a warm-up's or the database
  // status's, which the views showing whether the collector records read
  // again every few seconds while none records (as here).
  std::optional<Line> lastStoreRead() const {
    const std::lock_guard lock(mutex_);
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
      const std::string& text = line->text;
      if (text.find("] store ") != std::string::npos && text.find(" read in ") != std::string::npos &&
          text.find("] store usage warm-up ") == std::string::npos &&
          text.find("] store status read ") == std::string::npos) {
        return *line;
      }
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  DebugLog::OutputPin pin_;
};

class Driver {
 public:
  Driver(QuillmereApp& app) : app_(app), model_(app.model()) {}

  // Asks with `ask`, waits for `ready`, then draws the window; prints the time.
  void section(const char* name, const std::function<void()>& ask, const std::function<bool()>& ready) {
    QElapsedTimer timer;
    timer.start();
    ask();
    const bool done = runUntil(ready);
    QCoreApplication::processEvents();
    if (MainWindowView* window = app_.windows().mainWindow()) {
      window->grab();
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("section %s: %.0f ms%s\n", name, ms, done ? "" : " (timed out)");
    std::fflush(stdout);
  }

  void idle(const char* name, std::chrono::seconds duration, std::chrono::seconds settle = std::chrono::seconds(5)) {
    // Let the change settle before the quiet phase is measured.
    runFor(settle);
    const double before = cpuSeconds();
    runFor(duration);
    const double used = cpuSeconds() - before;
    std::printf("cpu idle %s: %.2f %% of a core\n", name, 100.0 * used / static_cast<double>(duration.count()));
    std::printf("memory %s: %.0f MB\n", name, statusMegabytes("VmRSS"));
    std::fflush(stdout);
  }

  // Whether the section's first content is in: what its screen draws first.
  bool shows(AppSection section) {
    switch (section) {
      case AppSection::now:
        return model_.isWindowVisible() && !model_.nowHistory().storedPoints(model_.nowHistory().windowRange()).empty();
      case AppSection::timeline:
        return model_.timelineContent().has_value() && !model_.dayTimeline().isLoading() && model_.dayTimeline().data();
      case AppSection::consumers: {
        auto* report = dynamic_cast<ReportModel*>(&model_.report());
        return !report->isLoading() && report->report();
      }
      case AppSection::findings:
        return findingsShown();
      case AppSection::week:
        return model_.weekContent().has_value();
    }
    return false;
  }

  // Whether everything the section's load reads is in: beside what it shows
  // first, the findings of the Now section's list and of the Week's
  // regressions, and the Now section's usual baseline (whose end the log
  // tells, found or not).
  bool loaded(AppSection section, const LogTimes& log) {
    switch (section) {
      case AppSection::now:
        return shows(section) && findingsShown() && log.first("] baseline").has_value();
      case AppSection::week:
        return shows(section) && findingsShown();
      default:
        return shows(section);
    }
  }

  // The app launched with its window on `first`: the time from "window
  // visible" to the last store read (warm-ups aside), once the section's
  // load is in and no store read came for `quiet`; beside it the process's
  // CPU time by that read (user and system, its start included) and its
  // peak resident memory by the end (what the warm-ups after it read
  // included), each with its goal.
  void firstSection(AppSection first, const LogTimes& log, std::chrono::milliseconds quiet = std::chrono::seconds(2)) {
    const bool done = runUntil([&] { return log.first("] window visible").has_value() && loaded(first, log); });
    std::optional<LogTimes::Clock::time_point> seen;
    if (const std::optional<LogTimes::Line> last = log.lastStoreRead()) {
      seen = last->at;
    }
    while (done) {
      runFor(quiet);
      const std::optional<LogTimes::Line> later = log.lastStoreRead();
      const std::optional<LogTimes::Clock::time_point> laterAt =
          later ? std::optional<LogTimes::Clock::time_point>(later->at) : std::nullopt;
      if (laterAt == seen) {
        break;
      }
      seen = laterAt;
    }
    QCoreApplication::processEvents();
    if (MainWindowView* window = app_.windows().mainWindow()) {
      window->grab();
    }
    const std::optional<LogTimes::Clock::time_point> visible = log.first("] window visible");
    const std::optional<LogTimes::Line> last = log.lastStoreRead();
    const double ms = visible && last && last->at > *visible
                          ? static_cast<double>(
                                std::chrono::duration_cast<std::chrono::microseconds>(last->at - *visible).count()) /
                                1e3
                          : 0.0;
    const CpuTime cpu = last ? last->cpu : CpuTime::now();
    const std::string name = std::string(AppSections::title(first));
    const char* timedOut = done ? "" : " (timed out)";
    std::printf("first section %s: %.0f ms, goal %.0f ms%s\n", name.c_str(), ms, firstLoadGoalMs, timedOut);
    std::printf("first section %s cpu: %.2f s (user and system)\n", name.c_str(), cpu.user + cpu.system);
    std::printf("first section %s cpu user: %.2f s\n", name.c_str(), cpu.user);
    std::printf("first section %s cpu system: %.2f s\n", name.c_str(), cpu.system);
    std::printf("first section %s peak: %.0f MB, goal %.0f MB\n", name.c_str(), statusMegabytes("VmHWM"),
                peakGoalMegabytes);
    std::fflush(stdout);
  }

  // The window opened on Now, then its idle phase alone.
  void nowOnly(const std::string& name, std::chrono::seconds idleSeconds) {
    runUntil([&] { return model_.status().has_value(); });
    model_.setSection(AppSection::now);
    app_.windows().openWindow("main");
    runUntil([&] { return shows(AppSection::now); });
    // The opening's reads (the week's findings among them) end first.
    idle(name.c_str(), idleSeconds, std::chrono::seconds(30));
  }

  void run(std::chrono::seconds idleSeconds) {
    runUntil([&] { return model_.status().has_value(); });
    auto* report = dynamic_cast<ReportModel*>(&model_.report());
    DayTimelineContract& timeline = model_.dayTimeline();

    section(
        "Now",
        [&] {
          model_.setSection(AppSection::now);
          app_.windows().openWindow("main");
        },
        [&] { return shows(AppSection::now); });
    section(
        "Timeline today", [&] { model_.setSection(AppSection::timeline); },
        [&] { return shows(AppSection::timeline); });
    const Date today = timeline.data() ? timeline.data()->day : Date{};
    section(
        "Timeline previous day", [&] { timeline.step(-1); },
        [&] { return !timeline.isLoading() && timeline.data() && timeline.data()->day != today; });
    // The section opens on the period its first load picks; when that is not
    // today, today is picked as soon as it shows.
    section(
        "Consumers today", [&] { model_.setSection(AppSection::consumers); },
        [&] {
          if (report->isLoading() || !report->report()) {
            return false;
          }
          if (report->period() != ConsumerPeriod::today) {
            report->setPeriod(ConsumerPeriod::today);
            return false;
          }
          return true;
        });
    const int64_t weekAgo = nowSeconds() - 7 * 86400;
    section(
        "Consumers 7 days", [&] { report->setPeriod(ConsumerPeriod::last7Days); },
        [&] { return !report->isLoading() && report->report() && report->report()->since <= weekAgo + 600; });
    section(
        "Findings", [&] { model_.setSection(AppSection::findings); }, [&] { return shows(AppSection::findings); });
    section(
        "Week", [&] { model_.setSection(AppSection::week); }, [&] { return shows(AppSection::week); });

    model_.setSection(AppSection::now);
    idle("window on Now", idleSeconds);
    app_.windows().mainWindow()->close();
    app_.statusItem().togglePopover();
    idle("popover", idleSeconds);
    app_.statusItem().closePopover();
    // With nothing on screen the store lets go of the data it kept for the
    // views a while later; the quiet phase starts after that.
    idle("closed", idleSeconds, AppModel::keptDataAfterHiding + std::chrono::seconds(5));
    std::printf("memory peak: %.0f MB\n", statusMegabytes("VmHWM"));
  }

 private:
  bool findingsShown() {
    auto* findings = dynamic_cast<FindingsModel*>(&model_.findings());
    return findings->report().has_value() && !findings->isLoading();
  }

  QuillmereApp& app_;
  AppModel& model_;
};

// The store's first answer for this week's usage report, as the Week
// section's first read asks it: nothing kept from an earlier report.
void firstWeekAnswer(const std::string& path) {
  const int64_t until = nowSeconds();
  const int64_t since = until - 7 * 86400;
  StoreReader reader(path);
  reader.setUsageTotalsCache(std::make_shared<UsageTotalsCache>());
  QElapsedTimer timer;
  timer.start();
  const UsageReport report = reader.usageReport(since, until, 25);
  std::printf("store first week report: %.0f ms (%zu apps)\n", static_cast<double>(timer.nsecsElapsed()) / 1e6,
              report.groups.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // As the app's own main does.
  platform::returnLargeBuffersWhenFreed();
  std::optional<std::string> database;
  std::chrono::seconds idleSeconds(60);
  bool firstWeekOnly = false;
  bool debugLog = false;
  std::optional<AppSection> firstSection;
  std::optional<std::string> nowOnly;
  std::optional<std::string> newDatabase;
  int64_t days = BusyWeek::days;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--make-db") {
      newDatabase = argv[i + 1];
    } else if (option == "--days") {
      days = std::max<int64_t>(1, std::atoll(argv[i + 1]));
    } else if (option == "--db") {
      database = std::filesystem::absolute(argv[i + 1]).string();
    } else if (option == "--debug-log") {
      debugLog = std::string(argv[i + 1]) == "1";
      DebugLog::setEnabled(debugLog);
    } else if (option == "--first-section") {
      firstSection = parseAppSection(argv[i + 1]);
      if (!firstSection) {
        std::fprintf(stderr, "unknown section: %s\n", argv[i + 1]);
        return 64;
      }
    } else if (option == "--now-only") {
      nowOnly = argv[i + 1];
    } else if (option == "--first-week-only") {
      firstWeekOnly = std::string(argv[i + 1]) == "1";
    } else if (option == "--idle-seconds") {
      idleSeconds = std::chrono::seconds(std::atoi(argv[i + 1]));
    }
  }

  if (newDatabase) {
    makeDatabase(*newDatabase, days);
    return 0;
  }

  // Everything the app writes (defaults, user state) goes to a scratch home.
  ScratchFolder home;
  if (!database) {
    database = (home.path() / "quillmere.sqlite").string();
    makeDatabase(*database, days);
  }
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // A section opened first reads everything afresh, as at a person's launch.
  std::optional<LogTimes> log;
  if (firstSection) {
    log.emplace(debugLog);
  } else if (!nowOnly) {
    firstWeekAnswer(*database);
    if (firstWeekOnly) {
      return 0;
    }
    // The peak counts from here: what the answer above mapped and freed is
    // not the app's.
    std::ofstream("/proc/self/clear_refs") << "5";
  }

  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_NUMERIC, "C");

  LaunchOptions options;
  options.databasePath = *database;
  options.userDatabasePath = (home.path() / "user-state.sqlite").string();
  options.ignoresOcclusion = true;
  options.leavesCollector = true;
  options.openSection = firstSection;
  QuillmereApp app(QuillmereApp::Launch{options, home.path().string(), processEnvironment(), std::nullopt},
                   std::make_unique<BenchTray>());
  QTimer::singleShot(0, [&] {
    if (firstSection) {
      Driver(app).firstSection(*firstSection, *log);
    } else if (nowOnly) {
      Driver(app).nowOnly(*nowOnly, idleSeconds);
    } else {
      Driver(app).run(idleSeconds);
    }
    QCoreApplication::quit();
  });
  return application.exec();
}
