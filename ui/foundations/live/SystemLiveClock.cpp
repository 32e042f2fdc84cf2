#include "ui/foundations/live/SystemLiveClock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/linux/LinuxPowerManagement.h"

namespace {

// One pending wait. It owns its timer descriptor and deletes itself once it
// has called back.
class BootTimeWait final : public QObject {
 public:
  BootTimeWait(std::function<void(SleepResult)> done) : done_(std::move(done)) {}

  ~BootTimeWait() override {
    delete notifier_;
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  void start(std::chrono::nanoseconds duration, const CancellationToken& token) {
    registration_ = token.onCancel([this] { finishLater(SleepResult::cancelled); });
    if (token.isCancelled()) {
      return;
    }
    if (duration <= std::chrono::nanoseconds::zero()) {
      finishLater(SleepResult::elapsed);
      return;
    }
    fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec deadline{};
    deadline.it_value.tv_sec = static_cast<time_t>(duration.count() / 1'000'000'000);
    deadline.it_value.tv_nsec = static_cast<long>(duration.count() % 1'000'000'000);
    if (fd_ < 0 || ::timerfd_settime(fd_, 0, &deadline, nullptr) != 0) {
      // Without a timer descriptor (out of descriptors) the wait falls back
      // to Qt's timer, which does not count time spent in suspend.
      const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
      QTimer::singleShot(static_cast<int>(std::min<int64_t>(milliseconds, INT32_MAX)), this,
                         [this] { finish(SleepResult::elapsed); });
      return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
      uint64_t expirations = 0;
      if (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN) {
        return;  // woken without an expiry; keep waiting
      }
      finish(SleepResult::elapsed);
    });
  }

 private:
  // Cancellation arrives inside CancellationToken::cancel; the caller hears
  // of it from the event loop, like of any other end.
  void finishLater(SleepResult result) {
    QMetaObject::invokeMethod(this, [this, result] { finish(result); }, Qt::QueuedConnection);
  }

  void finish(SleepResult result) {
    if (!done_) {
      return;
    }
    auto done = std::move(done_);
    done_ = nullptr;
    registration_.reset();
    if (notifier_) {
      notifier_->setEnabled(false);
    }
    deleteLater();
    done(result);
  }

  std::function<void(SleepResult)> done_;
  CancellationToken::Registration registration_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

Date SystemLiveClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::nanoseconds SystemLiveClock::instant() const {
  return std::chrono::nanoseconds(static_cast<int64_t>(platform::bootClockNs()));
}

void SystemLiveClock::sleep(std::chrono::nanoseconds duration, const CancellationToken& token,
                            std::function<void(SleepResult)> done) {
  auto* const wait = new BootTimeWait(std::move(done));
  wait->start(duration, token);
}
