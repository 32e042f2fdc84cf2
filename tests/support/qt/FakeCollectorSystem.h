#pragma once

// A collector system for tests: it answers at once from fields the test
// sets, records every call in order, and registers and unregisters in its
// own registration field.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/CollectorSystem.h"
#include "desktop/LaunchJob.h"

class FakeCollectorSystem final : public CollectorSystem {
 public:
  AgentRegistration registered = AgentRegistration::notRegistered;
  // The answer to job(label) for each label; not loaded when absent.
  std::map<std::string, JobLookup> jobs;
  // When set, answers job(label) instead (it may change `jobs`).
  std::function<JobLookup(const std::string& label)> jobAnswer;
  // Texts of failures of the next register and unregister calls.
  std::optional<std::string> registerFailure;
  std::optional<std::string> unregisterFailure;
  std::optional<std::string> bundled = std::string("11111111-2222-3333-4444-555555555555");
  std::optional<std::string> running;
  bool locked = false;
  // The service's files that unregistering removes (it removes them).
  std::vector<std::string> unitFiles;
  // What holds the database's lock while `locked`.
  std::optional<CollectorLockHolder::Holder> holder;
  // The failure of stopLockHolder; without one it frees the lock.
  std::optional<std::string> stopFailure;
  // Run after each recorded call, with the call's text.
  std::function<void(const std::string& call)> afterCall;
  // "register", "unregister", "job <label>", "terminate <label>",
  // "kickstart <label>", "kickstart -k <label>", "bootout <label>",
  // "openLoginItems", "stopLockHolder <path>"; the test may add its own entries (sleeps).
  std::vector<std::string> calls;

  static LaunchJob runningJob(int32_t pid = 812) {
    LaunchJob job;
    job.state = "running";
    job.pid = pid;
    job.runs = 1;
    return job;
  }
  static LaunchJob stoppedJob(std::optional<int32_t> exitCode, std::string state = "not running") {
    LaunchJob job;
    job.state = std::move(state);
    job.runs = 1;
    job.lastExitCode = exitCode;
    return job;
  }

  void setJob(const std::string& label, std::optional<LaunchJob> job) {
    jobs[label] = job ? JobLookup::found(*job) : JobLookup::notLoaded();
  }

  AgentRegistration registration() const override { return registered; }

  void registerAgent(std::function<void(Failure)> done) override {
    record("register");
    if (registerFailure) {
      done(std::make_exception_ptr(std::runtime_error(*registerFailure)));
      return;
    }
    registered = AgentRegistration::enabled;
    done(nullptr);
  }
  void unregister(std::function<void(Failure)> done) override {
    record("unregister");
    if (unregisterFailure) {
      done(std::make_exception_ptr(std::runtime_error(*unregisterFailure)));
      return;
    }
    registered = AgentRegistration::notRegistered;
    for (const std::string& file : unitFiles) {
      std::remove(file.c_str());
    }
    done(nullptr);
  }
  void job(const std::string& label, std::function<void(JobLookup)> done) override {
    record("job " + label);
    if (jobAnswer) {
      done(jobAnswer(label));
      return;
    }
    const auto found = jobs.find(label);
    done(found == jobs.end() ? JobLookup::notLoaded() : found->second);
  }
  void terminate(const std::string& label, std::function<void()> done) override {
    record("terminate " + label);
    done();
  }
  void kickstart(const std::string& label, bool kill, std::function<void()> done) override {
    record(std::string("kickstart ") + (kill ? "-k " : "") + label);
    done();
  }
  void bootout(const std::string& label, std::function<void()> done) override {
    record("bootout " + label);
    done();
  }
  std::optional<std::string> runningBuild(int32_t) const override { return running; }
  std::optional<std::string> bundledBuild(const std::string&) const override { return bundled; }
  bool databaseLocked(const std::string&) const override { return locked; }
  void openLoginItems() override { record("openLoginItems"); }
  std::vector<std::string> serviceFiles() const override {
    std::vector<std::string> there;
    for (const std::string& file : unitFiles) {
      std::error_code error;
      if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        there.push_back(file);
      }
    }
    return there;
  }
  std::optional<CollectorLockHolder::Holder> lockHolder(const std::string&) const override {
    return locked ? holder : std::nullopt;
  }
  void stopLockHolder(const std::string& path, std::function<void(Failure)> done) override {
    record("stopLockHolder " + path);
    if (stopFailure) {
      done(std::make_exception_ptr(std::runtime_error(*stopFailure)));
      return;
    }
    locked = false;
    done(nullptr);
  }

  // The calls so far, emptied.
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

 private:
  void record(const std::string& call) {
    calls.push_back(call);
    if (afterCall) {
      afterCall(call);
    }
  }
};
