#pragma once

#include <functional>

class QObject;

// Runs its work once, from the event loop, however often it is asked before
// then: a burst of change signals ends in one render. The work runs on the
// owner's thread, and not at all once the owner is gone; the owner keeps this
// as a member.
class OncePerTurn {
 public:
  OncePerTurn(QObject* owner, std::function<void()> work) : owner_(owner), work_(std::move(work)) {}
  OncePerTurn(const OncePerTurn&) = delete;
  OncePerTurn& operator=(const OncePerTurn&) = delete;

  void schedule();

 private:
  QObject* owner_;
  std::function<void()> work_;
  bool scheduled_ = false;
};
