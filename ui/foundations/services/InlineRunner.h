#pragma once

#include "desktop/BackgroundRunner.h"

// Runs the work and hands back its result at once, on the calling thread:
// for tests that want a whole loop to run inside one call.
class InlineRunner final : public BackgroundRunner {
 public:
  void post(std::function<void()> work, std::function<void()> done) override;
};
