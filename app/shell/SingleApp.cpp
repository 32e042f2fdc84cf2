/*
 * Loops at launch. Each pass re-creates the instance lock, asks the app at the socket to take the
 * links, and sleeps 50 ms between passes until the lock is taken, an answer comes, or the wait
 * runs out.
 */
#include "app/shell/SingleApp.h"

#include <QElapsedTimer>
#include <QThread>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/shell/LinkHandOff.h"

namespace SingleApp {

Claim claim(const std::string& socketPath, const std::vector<std::string>& links,
            const std::optional<std::string>& database, std::optional<InstanceLock>& lock, int waitMilliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (true) {
    // The lock is made anew on every pass, so a lock freed by an app that has just ended is taken
    // on the next try.
    lock.emplace(InstanceLock::pathBeside(socketPath));
    if (lock->state() == InstanceLock::State::taken) {
      return {};
    }
    struct stat folder {};
    // The lock is unavailable and the socket's folder does not exist, so the place itself is gone,
    // not merely busy.
    if (lock->state() == InstanceLock::State::unavailable &&
        ::lstat(std::filesystem::path(socketPath).parent_path().c_str(), &folder) != 0 && errno == ENOENT) {
      return {Outcome::folderGone, ""};
    }
    const LinkHandOff::HandOver handOver = LinkHandOff::handOver(socketPath, links, database);
    switch (handOver.result) {
      case LinkHandOff::HandOver::Result::handedOver:
        return {Outcome::handedOver, handOver.runningDatabase};
      case LinkHandOff::HandOver::Result::otherDatabase:
        return {Outcome::otherDatabase, handOver.runningDatabase};
      case LinkHandOff::HandOver::Result::databaseUntold:
        return {Outcome::databaseUntold, ""};
      case LinkHandOff::HandOver::Result::notAnswered:
        break;
    }
    // Without a lock nothing says an app is starting: this launch is the app.
    if (lock->state() == InstanceLock::State::unavailable) {
      return {};
    }
    // The wait counts from the first pass. With 200 ms, for example, about four handovers are
    // tried before notAnswered.
    if (waited.elapsed() >= waitMilliseconds) {
      return {Outcome::notAnswered, ""};
    }
    QThread::msleep(50);
  }
}

}  // namespace SingleApp
