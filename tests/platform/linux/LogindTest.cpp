/*
 * Tests the login-manager reader against a private message bus started in a temporary folder, with
 * a mock service that owns the login manager's bus name and serves inhibitors and idle properties.
 * The fixture finds dbus-daemon on PATH, starts it, waits for the address it prints, and then
 * starts the mock on its own thread before any reader is built. Each test sets the mock's state,
 * reads through the reader, and compares assertions flattened by view into pid, type and creation
 * time. Members are destroyed in reverse order, so the service goes before the bus and the folder
 * goes last.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/sampling/PowerSampler.h"
#include "platform/linux/LinuxPowerManagement.h"
#include "platform/linux/LinuxServiceRegistry.h"
#include "platform/linux/Logind.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace logind_test {

// Walks each colon-separated PATH entry and returns the first dbus-daemon it may execute; without
// PATH it searches two fixed folders. The `start <= size` test lets a trailing empty entry run;
// after the last entry, `end + 1` exceeds the size and the loop ends. For "/a::/b" it tries
// "/a/dbus-daemon", then "dbus-daemon" relative to the working directory, then "/b/dbus-daemon".
std::optional<std::string> findDaemon() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    // find gives npos when no colon is left, and min clamps that to the size so the last entry
    // reaches the end of the string.
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / "dbus-daemon";
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    start = end + 1;
  }
  return std::nullopt;
}

// A private message bus in a temporary folder, stopped with the object.
class PrivateBus {
 public:
  // Starts at once; if spawning fails, address() stays empty, and callers check for that.
  PrivateBus(const std::string& daemon, const testing_support::TempDir& dir) {
    start(daemon, dir);
  }
  ~PrivateBus() { stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // The address without the daemon's id, which a restarted daemon keeps.
  static std::string plainAddress(const testing_support::TempDir& dir) { return "unix:path=" + (dir / "bus").string(); }

  // Stops the daemon and starts a new one on the same socket file.
  void restart(const std::string& daemon, const testing_support::TempDir& dir) {
    stop();
    start(daemon, dir);
  }

 private:
  // SIGTERM followed by waitpid reaps the child, so the daemon has exited before this returns.
  // Setting pid_ to -1 makes a second stop do nothing, so a restart followed by destruction does
  // not signal twice.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // Writes a session-bus config that listens on the folder's socket with a policy that lets any
  // connection own any name. It then spawns the daemon in the foreground with its stdout on a
  // pipe, and reads until the first newline. If the pipe or the spawn fails, or no newline comes
  // before a poll timeout, address_ stays empty.
  void start(const std::string& daemon, const testing_support::TempDir& dir) {
    // Cleared first so that a failed restart does not keep reporting the old daemon's address.
    address_.clear();
    const auto config = dir / "bus.conf";
    testing_support::writeFile(config, R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + (dir / "bus").string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    int pipeEnds[2];
    // Without a pipe nothing is spawned, and the empty address reports the failure.
    if (::pipe(pipeEnds) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end. The read end is closed in the child, so
    // only the parent holds it.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string configArgument = "--config-file=" + config.string();
    // --nofork keeps the daemon as the spawned child, so pid_ can be signalled and reaped;
    // --print-address writes the listen address to stdout.
    std::vector<char*> arguments{const_cast<char*>(daemon.c_str()), const_cast<char*>(configArgument.c_str()),
                                 const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
    if (posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, arguments.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The daemon prints its address once it listens.
    std::string line;
    pollfd poller{pipeEnds[0], POLLIN, 0};
    // Each poll waits up to 10 s. The loop ends at the first newline, on a timeout or poll error,
    // at end of file or a failed read, or at once when the spawn failed.
    while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&poller, 1, 10'000) > 0) {
      char buffer[256];
      const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (count <= 0) {
        break;
      }
      line.append(buffer, static_cast<size_t>(count));
    }
    ::close(pipeEnds[0]);
    // Only a complete line counts; a partial read leaves address_ empty.
    if (const auto end = line.find('\n'); end != std::string::npos) {
      address_ = line.substr(0, end);
    }
  }

  pid_t pid_ = -1;
  std::string address_;
};

// Fields are in the same order as each a(ssssuu) element of ListInhibitors: what, who, why, mode,
// uid, pid.
struct Inhibitor {
  std::string what, who, why, mode;
  uint32_t uid = 0;
  uint32_t pid = 0;
};

// A stand-in for the login manager: ListInhibitors, IdleHint and
// IdleSinceHintMonotonic, served from its own thread on the private bus.
class MockLoginService {
 public:
  explicit MockLoginService(const std::string& address) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    // The lambda captures ready by reference. serve sets it before its loop, and the constructor
    // waits on the future, so the reference is only used while this frame exists.
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    ok_ = started.get();
  }
  ~MockLoginService() {
    // serve's loop checks stop_ after each wait of at most 50 ms, so join returns soon after. If
    // serve failed to start, its loop never ran and join returns at once.
    stop_ = true;
    thread_.join();
  }
  MockLoginService(const MockLoginService&) = delete;
  MockLoginService& operator=(const MockLoginService&) = delete;

  bool ok() const { return ok_; }

  // The distinct connections (unique bus names) that called it.
  size_t callers() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return callers_.size();
  }

  // Replaces the whole state under the mutex. The service thread reads it under the same lock, so
  // each reply carries either the old state or the new one, never a mix.
  void set(std::vector<Inhibitor> inhibitors, bool idleHint, uint64_t idleSinceMicroseconds) {
    const std::lock_guard<std::mutex> lock(mutex_);
    inhibitors_ = std::move(inhibitors);
    idleHint_ = idleHint;
    idleSince_ = idleSinceMicroseconds;
  }

 private:
  // Records the caller's unique bus name. The set keeps each name once, so repeated calls over one
  // connection count as one caller.
  void noteCaller(sd_bus_message* call) {
    if (const char* sender = call ? sd_bus_message_get_sender(call) : nullptr) {
      const std::lock_guard<std::mutex> lock(mutex_);
      callers_.insert(sender);
    }
  }

  // Builds a method return holding every inhibitor in the current list and sends it on the call's
  // own bus. Returning the nonnegative send result tells sd-bus the call has been answered.
  static int listInhibitors(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* service = static_cast<MockLoginService*>(self);
    service->noteCaller(call);
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    if (result < 0) {
      return result;
    }
    sd_bus_message_open_container(reply, 'a', "(ssssuu)");
    {
      const std::lock_guard<std::mutex> lock(service->mutex_);
      for (const auto& inhibitor : service->inhibitors_) {
        sd_bus_message_append(reply, "(ssssuu)", inhibitor.what.c_str(), inhibitor.who.c_str(),
                              inhibitor.why.c_str(), inhibitor.mode.c_str(), inhibitor.uid, inhibitor.pid);
      }
    }
    sd_bus_message_close_container(reply);
    result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
  }

  // sd-bus calls this getter with the reply already open. The current message is the Get or GetAll
  // call, so its sender is recorded. A D-Bus boolean is passed as an int.
  static int idleHint(sd_bus* bus, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                      sd_bus_error*) {
    auto* service = static_cast<MockLoginService*>(self);
    service->noteCaller(sd_bus_get_current_message(bus));
    const std::lock_guard<std::mutex> lock(service->mutex_);
    return sd_bus_message_append(reply, "b", service->idleHint_ ? 1 : 0);
  }

  // Records no caller, so callers() counts only connections that read ListInhibitors or IdleHint.
  static int idleSince(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                       sd_bus_error*) {
    auto* service = static_cast<MockLoginService*>(self);
    const std::lock_guard<std::mutex> lock(service->mutex_);
    return sd_bus_message_append(reply, "t", service->idleSince_);
  }

  void serve(const std::string& address, std::promise<bool>& ready) {
    // Static, so the table outlives the object registration that points into it.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("ListInhibitors", "", "a(ssssuu)", listInhibitors, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("IdleHint", "b", idleHint, 0, 0),
        SD_BUS_PROPERTY("IdleSinceHintMonotonic", "t", idleSince, 0, 0),
        SD_BUS_VTABLE_END};
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    // The chain stops at the first failing step. The object path, interface and well-known name
    // are the login manager's, so a reader on this bus reaches the mock.
    const bool started = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                         sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                         sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", vtable, this) >= 0 &&
                         sd_bus_request_name(bus, "org.freedesktop.login1", 0) >= 0;
    // Set before the loop, so the constructor unblocks and can report the result.
    ready.set_value(started);
    while (started && !stop_) {
      int processed = 0;
      // sd_bus_process returns a positive value while it handled something, so this drains every
      // pending message before waiting.
      do {
        processed = sd_bus_process(bus, nullptr);
      } while (processed > 0);
      if (processed < 0) {
        break;
      }
      // The timeout is in microseconds, so this waits 50 ms and bounds how long stop_ can go
      // unnoticed.
      sd_bus_wait(bus, 50'000);
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
  }

  std::thread thread_;
  // Atomic because the destructor's thread sets it while the service thread reads it.
  std::atomic<bool> stop_{false};
  bool ok_ = false;
  // Guards inhibitors_, callers_, idleHint_ and idleSince_, which the test thread and the service
  // thread both touch.
  std::mutex mutex_;
  std::vector<Inhibitor> inhibitors_;
  std::set<std::string> callers_;
  bool idleHint_ = false;
  // Microseconds, served as IdleSinceHintMonotonic.
  uint64_t idleSince_ = 0;
};

struct AssertionView {
  uint32_t pid;
  std::string type;
  double createdAt;
  friend bool operator==(const AssertionView&, const AssertionView&) = default;
};

// Flattens the pid-keyed dictionary into views in map order. For each element it checks that
// AssertPID matches its key and that AssertLevel is 255. A result without entries gives an empty
// vector.
std::vector<AssertionView> view(const platform::AssertionsByProcess& byProcess) {
  std::vector<AssertionView> result;
  if (!byProcess.entries) {
    return result;
  }
  for (const auto& [key, value] : *byProcess.entries) {
    for (const auto& element : *value.list()) {
      const auto* pid = element.find("AssertPID");
      EXPECT_EQ(pid->integer(), key.integer());
      EXPECT_EQ(element.find("AssertLevel")->integer(), 255);
      result.push_back(AssertionView{static_cast<uint32_t>(*pid->integer()), *element.find("AssertType")->text(),
                                     *element.find("AssertStartWhen")->date()});
    }
  }
  return result;
}


class LogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto daemon = findDaemon();
    if (!daemon) {
      // GTEST_SKIP returns from SetUp and skips the test body. An ASSERT failure below also stops
      // the test before its body runs.
      GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus, installed by scripts/setup): "
                      "the login-manager reader is not tested";
    }
    daemon_ = *daemon;
    bus_.emplace(daemon_, dir_);
    ASSERT_FALSE(bus_->address().empty()) << "the private dbus-daemon did not start";
    service_.emplace(bus_->address());
    ASSERT_TRUE(service_->ok()) << "the mock login service could not take its name";
  }

  std::string daemon_;
  testing_support::TempDir dir_;
  std::optional<PrivateBus> bus_;
  std::optional<MockLoginService> service_;
};

TEST_F(LogindTest, CountsBlockingInhibitorsOnlyAndKeepsTheirCreationTime) {
  // Only the "block" inhibitor is expected to produce an assertion; the "delay" one yields
  // nothing.
  service_->set({{"sleep", "Editor", "Saving", "block", 1000, 4242},
                 {"sleep", "Updater", "Preparing", "delay", 0, 4343}},
                false, 0);
  platform::Logind logind(bus_->address());

  const auto first = logind.assertionsByProcess(1000.0);
  EXPECT_TRUE(first.succeeded);
  EXPECT_EQ(view(first), (std::vector<AssertionView>{{4242, "PreventUserIdleSystemSleep", 1000.0}}));
  // The read at 1060 still reports 1000: the creation time comes from when the inhibitor was first
  // seen, not from the read time.
  const auto second = logind.assertionsByProcess(1060.0);
  EXPECT_EQ(view(second), (std::vector<AssertionView>{{4242, "PreventUserIdleSystemSleep", 1000.0}}));

  // One assertion per kind; an inhibitor that went away and came back is new.
  service_->set({{"shutdown:sleep:idle", "Player", "Playing", "block", 1000, 77}}, false, 0);
  // An inhibitor for "shutdown:sleep:idle" is expected to yield one display and one system
  // assertion, and nothing for shutdown.
  EXPECT_EQ(view(logind.assertionsByProcess(1100.0)),
            (std::vector<AssertionView>{{77, "PreventUserIdleDisplaySleep", 1100.0},
                                        {77, "PreventUserIdleSystemSleep", 1100.0}}));
  // 4242 was absent at 1100, so on its return it gets 1200 rather than its earlier 1000.
  service_->set({{"sleep", "Editor", "Saving", "block", 1000, 4242}}, false, 0);
  EXPECT_EQ(view(logind.assertionsByProcess(1200.0)),
            (std::vector<AssertionView>{{4242, "PreventUserIdleSystemSleep", 1200.0}}));

  service_->set({}, false, 0);
  // An empty list still counts as a success with empty entries, unlike a failed read, which has no
  // entries.
  const auto none = logind.assertionsByProcess(1300.0);
  EXPECT_TRUE(none.succeeded);
  ASSERT_TRUE(none.entries.has_value());
  EXPECT_TRUE(none.entries->empty());
}

// With the hint off, the result is 0. With the hint on and idle since 1,000,000 µs (1 s), a now of
// 6e9 ns gives 6e9 − 1e9 = 5e9 ns. A now of 0.5 s, earlier than the since, gives 0. A since of 0
// gives nullopt.
TEST_F(LogindTest, IdleTimeFollowsTheIdleHint) {
  platform::Logind logind(bus_->address());
  service_->set({}, false, 1'000'000);
  EXPECT_EQ(logind.idleNs(6'000'000'000), 0u);
  service_->set({}, true, 1'000'000);
  EXPECT_EQ(logind.idleNs(6'000'000'000), 5'000'000'000u);
  EXPECT_EQ(logind.idleNs(500'000'000), 0u);
  service_->set({}, true, 0);
  EXPECT_EQ(logind.idleNs(6'000'000'000), std::nullopt);
}

TEST_F(LogindTest, PowerSnapshotCarriesIdleTimeAndNamedAssertions) {
  const auto self = static_cast<uint32_t>(::getpid());
  // The inhibitor names this test process, so the sampler's process table can give it a name. Idle
  // since 1 µs makes the idle time against the machine's monotonic clock positive.
  service_->set({{"idle", "Viewer", "Watching", "block", 0, self}}, true, 1);
  platform::Logind logind(bus_->address());
  platform::LinuxPowerManagement power(logind);
  platform::LinuxServiceRegistry registry(dir_ / "sys", &logind, platform::monotonicClockNs);
  PowerSampler sampler(power, registry, platform::machineProcessTable());

  const PowerSnapshot snapshot = sampler.read();
  ASSERT_TRUE(snapshot.userIdleNs.has_value());
  EXPECT_GT(*snapshot.userIdleNs, 0u);
  EXPECT_EQ(snapshot.display, std::nullopt);
  ASSERT_TRUE(snapshot.assertions.has_value());
  ASSERT_EQ(snapshot.assertions->size(), 1u);
  const PowerAssertion& assertion = snapshot.assertions->front();
  EXPECT_EQ(assertion.pid, static_cast<int32_t>(self));
  EXPECT_EQ(assertion.type, "PreventUserIdleDisplaySleep");
  EXPECT_EQ(assertion.processName, sampler.processName(static_cast<int32_t>(self)));
  EXPECT_TRUE(assertion.processName.has_value());
  ASSERT_TRUE(assertion.createdAt.has_value());
  // The inhibitor was first seen during this read, so its creation time should lie close to the
  // snapshot's wall clock.
  EXPECT_NEAR(*assertion.createdAt, snapshot.wallClockSeconds, 5.0);
}

TEST(Logind, WithoutABusNothingIsRead) {
  testing_support::TempDir dir;
  // The socket path does not exist, so both reads fail and no entries are returned.
  platform::Logind logind("unix:path=" + (dir / "no-bus").string());
  EXPECT_EQ(logind.idleNs(1'000'000'000), std::nullopt);
  const auto byProcess = logind.assertionsByProcess(1000.0);
  EXPECT_FALSE(byProcess.succeeded);
  EXPECT_FALSE(byProcess.entries.has_value());
}

TEST_F(LogindTest, KeepsOneConnectionAcrossCalls) {
  service_->set({{"sleep", "Editor", "Saving", "block", 1000, 4242}}, true, 1'000'000);
  platform::Logind logind(bus_->address());
  // Five rounds of both reads are made. The creation time stays at 1000 while the read time runs
  // from 1000 to 1004.
  for (int reading = 0; reading < 5; ++reading) {
    EXPECT_EQ(logind.idleNs(6'000'000'000), 5'000'000'000u);
    EXPECT_EQ(view(logind.assertionsByProcess(1000.0 + reading)),
              (std::vector<AssertionView>{{4242, "PreventUserIdleSystemSleep", 1000.0}}));
  }
  // One connection opened, and the mock sees a single unique sender.
  EXPECT_EQ(logind.connectionsOpened(), 1u);
  EXPECT_EQ(service_->callers(), 1u);
}

TEST_F(LogindTest, ConnectsAgainWhenTheBusRestarts) {
  service_->set({}, true, 1'000'000);
  // The plain socket path stays valid across restarts, so the reader can connect again.
  platform::Logind logind(PrivateBus::plainAddress(dir_));
  EXPECT_EQ(logind.idleNs(6'000'000'000), 5'000'000'000u);

  service_.reset();
  bus_->restart(daemon_, dir_);
  ASSERT_FALSE(bus_->address().empty()) << "the private dbus-daemon did not start again";
  service_.emplace(bus_->address());
  ASSERT_TRUE(service_->ok());
  service_->set({{"idle", "Player", "Playing", "block", 1000, 77}}, true, 2'000'000);

  // The first call after the restart finds its connection broken and is
  // made again on a new one.
  EXPECT_EQ(logind.idleNs(6'000'000'000), 4'000'000'000u);
  EXPECT_EQ(view(logind.assertionsByProcess(1000.0)),
            (std::vector<AssertionView>{{77, "PreventUserIdleDisplaySleep", 1000.0}}));
  EXPECT_EQ(logind.connectionsOpened(), 2u);
  // The new mock counts only connections made since it started, so just the reconnected one shows.
  EXPECT_EQ(service_->callers(), 1u);

  // A bus that went away for good: nothing is read, and no call hangs.
  service_.reset();
  // Resetting the bus kills the daemon, so the socket no longer answers.
  bus_.reset();
  EXPECT_EQ(logind.idleNs(6'000'000'000), std::nullopt);
  EXPECT_FALSE(logind.assertionsByProcess(1100.0).succeeded);
}

// A separate folder with no socket yet. Three rounds fail without opening a connection, and the
// first read after a bus starts there connects once.
TEST_F(LogindTest, ABusThatStartsLaterIsFound) {
  testing_support::TempDir later;
  platform::Logind logind(PrivateBus::plainAddress(later));
  for (int reading = 0; reading < 3; ++reading) {
    EXPECT_EQ(logind.idleNs(6'000'000'000), std::nullopt);
    EXPECT_FALSE(logind.assertionsByProcess(1000.0).succeeded);
  }
  // Without its socket file no connection was even tried.
  EXPECT_EQ(logind.connectionsOpened(), 0u);

  PrivateBus bus(daemon_, later);
  ASSERT_FALSE(bus.address().empty());
  MockLoginService service(bus.address());
  ASSERT_TRUE(service.ok());
  service.set({}, false, 0);
  EXPECT_EQ(logind.idleNs(6'000'000'000), 0u);
  EXPECT_TRUE(logind.assertionsByProcess(1000.0).succeeded);
  EXPECT_EQ(logind.connectionsOpened(), 1u);
}

}  // namespace logind_test
