#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testing_support {

// A real systemd user manager ("systemd --user") of its own for one test,
// for a user whose password-database home is <folder>/home.
//
// As root the user is a throwaway one (a free uid, named in a private copy
// of /etc/passwd and /etc/group); the manager runs in a mount namespace of
// its own ("unshare -m") with a tmpfs on /run/systemd holding an empty
// /run/systemd/system, so that it believes the machine booted with systemd,
// and those copies bound over /etc/passwd and /etc/group. It lives in a cgroup
// v2 folder made for it below the test's own cgroup and handed to the user
// (delegation), never in the machine's root cgroup: a manager whose cgroup is
// the root would move every process of the machine below itself. Its
// runtime folder (XDG_RUNTIME_DIR) is <folder>/runtime; "systemctl --user"
// reaches it through <runtime>/systemd/private.
//
// The user cannot enter a checkout in a folder of root's: programs of the
// build tree it runs are copies from reachableCopy (tests/support/ReachableCopy.h).
//
// stop() (and the destructor) ends the manager and everything it started,
// and removes the cgroup folder. Where this machine cannot run one (not root,
// no cgroup v2, no systemd), nothing is started and skipReason() says why.
class UserManager {
 public:
  explicit UserManager(const std::filesystem::path& folder);
  ~UserManager();
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  // Why no manager can run here; empty when one was started.
  const std::string& skipReason() const { return skipReason_; }
  // Why a manager that should have run did not start; empty when it runs.
  const std::string& failure() const { return failure_; }
  bool running() const { return skipReason_.empty() && failure_.empty() && manager_ != nullptr; }

  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& runtimeFolder() const { return runtime_; }
  const std::filesystem::path& cgroupFolder() const { return cgroup_; }
  pid_t managerPid() const;

  // How to run a program as the user, in the manager's mount namespace, with
  // the user's environment (HOME, USER, XDG_RUNTIME_DIR, PATH, the sanitizer
  // options) and `environment` ("NAME=value") on top, in the home folder.
  ChildProcess::Options asUser(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) const;
  ChildProcess::Result run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(120)) const;
  // "systemctl --user" with these arguments, as the user.
  ChildProcess::Result systemctl(const std::vector<std::string>& arguments) const;
  // One property of a unit as "systemctl --user show" gives it.
  std::string property(const std::string& unit, const std::string& name) const;

  // Ends the manager and every process left in its cgroup, and removes the
  // cgroup folder. Safe to call more than once.
  void stop();

 private:
  void start(const std::filesystem::path& folder);
  bool waitUntilReady();

  std::string skipReason_;
  std::string failure_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::filesystem::path home_;
  std::filesystem::path runtime_;
  std::filesystem::path cgroup_;
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> manager_;
};

}  // namespace testing_support
