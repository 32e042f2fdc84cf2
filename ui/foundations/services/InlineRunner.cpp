/*
 * Runs the work and then `done`, both on the caller's thread, before `post` returns.
 */
#include "ui/foundations/services/InlineRunner.h"

void InlineRunner::post(std::function<void()> work, std::function<void()> done) {
  work();
  done();
}
