#pragma once

#include <string>

// One Quillmere app per user: the launch that takes this lock is the app,
// and keeps it for its whole run; a later launch finds it held and hands its
// links to that app instead of starting (LinkHandOff). The lock is an
// exclusive flock on a file beside the link socket, taken before the app
// listens there, so two launches at the same moment cannot both become the
// app. The kernel lets go of it when the process ends, however it ends, and
// programs the app starts do not inherit it.
class InstanceLock {
 public:
  static constexpr const char* lockFileName = "app.quillmere.Quillmere.lock";

  enum class State {
    // This process is the app.
    taken,
    // Another process holds the lock: an app runs or is starting.
    heldByAnother,
    // The lock file could not be opened or locked; nothing is known.
    unavailable,
  };

  // The lock file in the folder of the link socket at `socketPath`.
  static std::string pathBeside(const std::string& socketPath);

  // Tries once to take the lock at `path`, creating the file (mode 0600)
  // when missing.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }

 private:
  int descriptor_ = -1;
  State state_ = State::unavailable;
};
