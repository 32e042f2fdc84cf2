#pragma once

#include <string>

// One Quillmere app per user: the launch that takes this lock is the app,
// and keeps it for its whole run; a later launch finds it held and hands its
// links to that app instead of starting (LinkHandOff). The lock is an
// exclusive flock on a file beside the link socket, taken before the app
// listens there, so two launches at the same moment cannot both become the
// app. The kernel lets go of it when the process ends, however it ends, and
// programs the app starts do not inherit it. A lock counts only on the file
// at the path: a launch that took it on a file removed meanwhile (by a
// launch that ended without being the app: removeMadeFile) tries again on the
// file there now.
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

  // Tries to take the lock at `path`, creating the file (mode 0600) when
  // missing.
  explicit InstanceLock(const std::string& path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  State state() const { return state_; }

  // For a launch that took the lock and ends without being the app (no
  // display): removes the lock file where this lock made it, while still
  // holding it, so that the launch leaves nothing behind; a file that was
  // there before stays. The lock itself goes with this object.
  void removeMadeFile();

 private:
  // Whether the path still names the file this lock is on.
  bool holdsFileAtPath() const;

  std::string path_;
  int descriptor_ = -1;
  bool made_ = false;
  State state_ = State::unavailable;
};
