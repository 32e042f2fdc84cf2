#include "screens/ResetTimer.h"

#include <QObject>
#include <QTimer>
#include <utility>

namespace ResetTimers {

ResetTimer singleShot() {
  return [](QObject* owner, int milliseconds, std::function<void()> done) {
    // Tied to the owner: a card destroyed earlier drops its timers.
    QTimer::singleShot(milliseconds, owner, std::move(done));
  };
}

}  // namespace ResetTimers
