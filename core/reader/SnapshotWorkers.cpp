#include "core/reader/SnapshotWorkers.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/storage/MaintenanceProgress.h"
#include "core/storage/Statement.h"
#include "core/storage/StoreError.h"
#include "platform/linux/UsableProcessors.h"

namespace SnapshotWorkers {

namespace {

int64_t pragmaValue(Connection& connection, const char* pragma) {
  Statement statement = connection.prepare(std::string("PRAGMA ") + pragma);
  return statement.step() ? statement.int64(0) : 0;
}

// Opens an extra connection and begins its snapshot; none when it is not
// usable for the caller's state. A usable connection is left inside its
// read transaction, held to the caller's deadline.
std::shared_ptr<Connection> openMatching(const State& state, const std::string& path, ReadOnlyOpen::Mode mode,
                                         const std::optional<Connection::Deadline>& deadline) {
  try {
    std::shared_ptr<Connection> connection = ReadOnlyOpen::open(path, mode);
    connection->setDeadline(deadline);
    connection->execute("BEGIN");
    // The file at the path now is the one opened unless it was swapped
    // in between, which the caller's identity would not match anyway.
    if (read(*connection, FileIdentity::ofPath(path)) != state) {
      return nullptr;
    }
    return connection;
  } catch (const StoreError&) {
    return nullptr;
  }
}

}  // namespace

State read(Connection& connection, std::optional<FileIdentity> file) {
  State state;
  state.file = file;
  state.applicationID = pragmaValue(connection, "application_id");
  state.schemaVersion = pragmaValue(connection, "user_version");
  state.minutesRolledThrough = MaintenanceProgress::load(connection).minutesRolledThrough;
  return state;
}

int defaultConnections() { return std::clamp(platform::usableProcessors(), 1, 8); }

std::vector<Ranges> split(const Ranges& ranges, size_t parts) {
  int64_t total = 0;
  for (const auto& [after, through] : ranges) {
    total += through - after;
  }
  std::vector<Ranges> lists;
  if (total <= 0 || parts == 0) {
    return lists;
  }
  parts = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(parts), total));
  lists.resize(parts);
  // List k takes the seconds from k * total / parts on (rounded down); each
  // gets at least one since parts <= total.
  const auto boundary = [&](size_t k) { return static_cast<int64_t>(k) * total / static_cast<int64_t>(parts); };
  int64_t done = 0;
  size_t list = 0;
  for (auto [after, through] : ranges) {
    while (after < through) {
      while (done >= boundary(list + 1)) {
        ++list;
      }
      const int64_t end = std::min(through, after + (boundary(list + 1) - done));
      lists[list].emplace_back(after, end);
      done += end - after;
      after = end;
    }
  }
  return lists;
}

int connectionsFor(int requested) {
  if (requested >= 1) {
    return requested;
  }
  double load = 0;
  if (::getloadavg(&load, 1) != 1) {
    load = 0;
  }
  std::ifstream loadavg("/proc/loadavg");
  std::string text;
  if (std::getline(loadavg, text)) {
    if (const std::optional<int> runnable = otherRunnableTasks(text)) {
      load = std::min(load, static_cast<double>(*runnable));
    }
  }
  return connectionsForLoad(load, platform::usableProcessors());
}

std::optional<int> otherRunnableTasks(std::string_view loadavg) {
  // The fourth field, "<runnable>/<all>".
  size_t start = 0;
  for (int field = 0; field < 3; ++field) {
    start = loadavg.find(' ', start);
    if (start == std::string_view::npos) {
      return std::nullopt;
    }
    ++start;
  }
  const size_t slash = loadavg.find('/', start);
  if (slash == std::string_view::npos || slash == start) {
    return std::nullopt;
  }
  int runnable = 0;
  const auto [end, error] = std::from_chars(loadavg.data() + start, loadavg.data() + slash, runnable);
  if (error != std::errc() || end != loadavg.data() + slash || runnable < 1) {
    return std::nullopt;
  }
  return runnable - 1;
}

int connectionsForLoad(double load, int cores) {
  const int most = std::clamp(cores, 1, 8);
  // A core counts as busy once the load keeps it busy half of the time.
  const double busy = std::isfinite(load) ? std::clamp(std::round(load), 0.0, static_cast<double>(cores)) : 0.0;
  return std::clamp(cores - static_cast<int>(busy), 1, most);
}

void run(Connection& connection, const State& state, const std::string& path, ReadOnlyOpen::Mode mode,
         int connections, const std::vector<std::function<void(Connection&)>>& tasks,
         const HelperThreads::Start& start) {
  if (tasks.empty()) {
    return;
  }
  const size_t extra =
      state.file ? std::min(tasks.size() - 1, static_cast<size_t>(std::max(connections - 1, 0))) : 0;
  // Every connection takes the next task not yet taken, so one on a slow or
  // busy core does fewer of them; a worker that cannot use its connection
  // takes none, and one whose task failed takes no more.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::atomic<bool>> done(tasks.size());
  const std::optional<Connection::Deadline> deadline = connection.deadline();
  const auto take = [&](Connection& on) {
    while (!stop.load(std::memory_order_relaxed)) {
      const size_t task = next.fetch_add(1, std::memory_order_relaxed);
      if (task >= tasks.size()) {
        return;
      }
      tasks[task](on);
      done[task].store(true, std::memory_order_relaxed);
    }
  };
  const std::function<void()> worker = [&] {
    // Whatever stops a worker (its connection, a task, memory) leaves its
    // task to the caller's connection.
    try {
      const std::shared_ptr<Connection> own = openMatching(state, path, mode, deadline);
      if (!own) {
        return;
      }
      try {
        take(*own);
      } catch (...) {
        // Its task is done again on the caller's connection.
      }
      try {
        own->execute("COMMIT");
      } catch (...) {
        // Only ends the snapshot.
      }
      own->close();
    } catch (...) {
      // Nothing of it is used.
    }
  };
  const std::function<void()> onCaller = [&] {
    try {
      take(connection);
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      throw;
    }
  };
  HelperThreads::run(extra, worker, onCaller, start);
  for (size_t task = 0; task < tasks.size(); ++task) {
    if (!done[task].load(std::memory_order_relaxed)) {
      tasks[task](connection);
    }
  }
}

size_t tasksFor(int connections) {
  return connections <= 1 ? 1 : static_cast<size_t>(connections) * tasksPerConnection;
}

void run(Connection& connection, const Setup* parallel, const std::vector<std::function<void(Connection&)>>& tasks) {
  if (parallel != nullptr) {
    run(connection, parallel->state, parallel->path, parallel->mode, parallel->connections, tasks);
  } else {
    run(connection, State{}, std::string(), ReadOnlyOpen::Mode::shared, 1, tasks);
  }
}

}  // namespace SnapshotWorkers
