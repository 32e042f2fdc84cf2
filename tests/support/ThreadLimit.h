#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/HelperThreads.h"

namespace testing_support {

// A thread starter that starts `startable` threads and then fails as the
// system does at its limit of processes (std::system_error) or, with
// `outOfMemory`, of memory; counts the threads asked for.
struct ThreadLimit {
  size_t startable;
  bool outOfMemory = false;
  std::atomic<size_t> asked{0};

  HelperThreads::Start start() {
    return [this](std::function<void()> body) {
      if (asked.fetch_add(1) >= startable) {
        if (outOfMemory) {
          throw std::bad_alloc();
        }
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return std::thread(std::move(body));
    };
  }
};

}  // namespace testing_support
