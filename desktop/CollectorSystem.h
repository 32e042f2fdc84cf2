#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/collector-support/CollectorLockHolder.h"
#include "desktop/AgentRegistration.h"
#include "desktop/AsyncTask.h"
#include "desktop/JobLookup.h"

// Everything the app does to the collector's background service and process.
// The collector controller talks only to this interface.
//
// The synchronous operations read files or the kernel and return at once.
// The asynchronous ones run the service tool in the background and call
// `done` on the main thread; each also has an awaitable form for coroutines.
// Operations that fail hand over the exception (null on success); the
// controller turns it into its message.
class CollectorSystem {
 public:
  using Failure = std::exception_ptr;

  CollectorSystem() = default;
  CollectorSystem(const CollectorSystem&) = delete;
  CollectorSystem& operator=(const CollectorSystem&) = delete;
  virtual ~CollectorSystem() = default;

  // 1. The registration status, read afresh.
  virtual AgentRegistration registration() const = 0;
  // 2. Registers the service; on failure nothing of it is left.
  virtual void registerAgent(std::function<void(Failure)> done) = 0;
  // 3. Unregisters it.
  virtual void unregister(std::function<void(Failure)> done) = 0;
  // 4. The job of a label.
  virtual void job(const std::string& label, std::function<void(JobLookup)> done) = 0;
  // 5. Asks for a SIGTERM to the job's process; the effect shows in later reads.
  virtual void terminate(const std::string& label, std::function<void()> done) = 0;
  // 6. Asks to start the job, restarting a running one when `kill` is true.
  virtual void kickstart(const std::string& label, bool kill, std::function<void()> done) = 0;
  // 7. Asks to stop the job and take it out of the user's session.
  virtual void bootout(const std::string& label, std::function<void()> done) = 0;
  // 8. The build identity (UUID text) of a running process's executable.
  virtual std::optional<std::string> runningBuild(int32_t pid) const = 0;
  // 9. The build identity of an executable file.
  virtual std::optional<std::string> bundledBuild(const std::string& path) const = 0;
  // 10. A collector holds that database's lock.
  virtual bool databaseLocked(const std::string& path) const = 0;
  // 11. Shows the user where the service can be switched on again.
  virtual void openLoginItems() = 0;
  // 12. The files of the service that unregistering removes, those there now.
  virtual std::vector<std::string> serviceFiles() const = 0;
  // 13. What holds that database's lock; none when nothing does.
  virtual std::optional<CollectorLockHolder::Holder> lockHolder(const std::string& path) const = 0;
  // 14. Stops the user's own collector that holds that database's lock and
  // waits, within a bound, until the lock is free; fails with what still
  // holds it and how to stop that.
  virtual void stopLockHolder(const std::string& path, std::function<void(Failure)> done) = 0;

  // `co_await` forms of the asynchronous operations.
  auto awaitRegister() {
    return awaitCompletion<Failure>([this](Completion<Failure> done) { registerAgent(done); });
  }
  auto awaitUnregister() {
    return awaitCompletion<Failure>([this](Completion<Failure> done) { unregister(done); });
  }
  auto awaitStopLockHolder(std::string path) {
    return awaitCompletion<Failure>([this, path](Completion<Failure> done) { stopLockHolder(path, done); });
  }
  auto awaitJob(std::string label) {
    return awaitCompletion<JobLookup>([this, label](Completion<JobLookup> done) { job(label, done); });
  }
  auto awaitTerminate(std::string label) {
    return awaitCompletion<std::monostate>(
        [this, label](Completion<std::monostate> done) { terminate(label, [done] { done({}); }); });
  }
  auto awaitKickstart(std::string label, bool kill) {
    return awaitCompletion<std::monostate>(
        [this, label, kill](Completion<std::monostate> done) { kickstart(label, kill, [done] { done({}); }); });
  }
  auto awaitBootout(std::string label) {
    return awaitCompletion<std::monostate>(
        [this, label](Completion<std::monostate> done) { bootout(label, [done] { done({}); }); });
  }
};
