#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/BackgroundRunner.h"
#include "desktop/CollectorSystem.h"
#include "desktop/linux/Systemctl.h"

// The collector as a systemd user service: a unit "<label>.service" in the
// user's unit folder, written from the property list in the app bundle and
// driven with "systemctl --user". The registration is read from the files
// alone: a unit masked to /dev/null is switched off by the user, a unit with
// its link in "default.target.wants" is enabled. Tool runs happen on the
// background runner.
class SystemdCollectorSystem final : public CollectorSystem {
 public:
  struct Options {
    // Empty: $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user.
    std::string unitFolder;
    Systemctl::Tool tool;
    // Null: the app's shared thread-pool runner.
    std::shared_ptr<BackgroundRunner> runner;
    // Opens the unit folder for the user.
    std::string opener = "xdg-open";
    // The database the service records into when it is not the collector's
    // default one: given to it with "--db" (unless the property list names
    // one itself). Empty: the default.
    std::string databasePath;
  };

  SystemdCollectorSystem(const std::string& plistName, const std::string& bundlePath, Options options);
  SystemdCollectorSystem(const std::string& plistName, const std::string& bundlePath)
      : SystemdCollectorSystem(plistName, bundlePath, Options()) {}

  // The user's unit folder by the XDG rules (a relative XDG_CONFIG_HOME is
  // ignored).
  static std::string defaultUnitFolder();

  const std::string& plistPath() const { return plistPath_; }
  const std::string& unitFolder() const { return context_->unitFolder; }
  // The unit of the label that the bundle's property list names.
  std::string unitPath() const;
  std::string wantsLinkPath() const;

  AgentRegistration registration() const override;
  void registerAgent(std::function<void(Failure)> done) override;
  void unregister(std::function<void(Failure)> done) override;
  void job(const std::string& label, std::function<void(JobLookup)> done) override;
  void terminate(const std::string& label, std::function<void()> done) override;
  void kickstart(const std::string& label, bool kill, std::function<void()> done) override;
  void bootout(const std::string& label, std::function<void()> done) override;
  std::optional<std::string> runningBuild(int32_t pid) const override;
  std::optional<std::string> bundledBuild(const std::string& path) const override;
  bool databaseLocked(const std::string& path) const override;
  void openLoginItems() override;
  std::vector<std::string> serviceFiles() const override;
  std::optional<CollectorLockHolder::Holder> lockHolder(const std::string& path) const override;
  void stopLockHolder(const std::string& path, std::function<void(Failure)> done) override;

  // What the background work needs; shared so that work outlives nothing.
  struct Context {
    std::string plistPath;
    std::string collectorPath;
    std::string unitFolder;
    Systemctl::Tool tool;
    std::string databasePath;
  };

 private:
  // Runs the tool with "--user" and these arguments on the runner, ignoring
  // the results.
  void runIgnoring(std::vector<std::vector<std::string>> runs, std::function<void()> done);

  std::string plistPath_;
  std::shared_ptr<const Context> context_;
  std::shared_ptr<BackgroundRunner> runner_;
  std::string opener_;
};
