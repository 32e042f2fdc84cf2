#include "app/shell/SingleApp.h"

#include <QElapsedTimer>
#include <QThread>

#include "app/shell/LinkHandOff.h"

namespace SingleApp {

Outcome claim(const std::string& socketPath, const std::vector<std::string>& links, std::optional<InstanceLock>& lock,
              int waitMilliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (true) {
    lock.emplace(InstanceLock::pathBeside(socketPath));
    if (lock->state() == InstanceLock::State::taken) {
      return Outcome::app;
    }
    if (LinkHandOff::forward(socketPath, links)) {
      return Outcome::handedOver;
    }
    // Without a lock nothing says an app is starting: this launch is the app.
    if (lock->state() == InstanceLock::State::unavailable) {
      return Outcome::app;
    }
    if (waited.elapsed() >= waitMilliseconds) {
      return Outcome::notAnswered;
    }
    QThread::msleep(50);
  }
}

}  // namespace SingleApp
