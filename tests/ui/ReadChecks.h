#pragma once

#include <exception>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "core/storage/StoreError.h"

// The StoreError that `body` throws; a test failure (and a `closed` error)
// when it throws none or something else.
template <typename Body>
StoreError storeErrorThrownBy(Body&& body) {
  try {
    body();
  } catch (const StoreError& error) {
    return error;
  } catch (...) {
    ADD_FAILURE() << "not a StoreError";
    return StoreError::closed();
  }
  ADD_FAILURE() << "nothing was thrown";
  return StoreError::closed();
}

// The StoreError inside a read's error.
inline StoreError storeErrorOf(const std::exception_ptr& error) {
  return storeErrorThrownBy([&] {
    if (error) {
      std::rethrow_exception(error);
    }
  });
}

// Whether a debug-log message is the timing line of a read: "store <label>
// read in <n>ms (main thread: <true or false>)".
inline bool isStoreReadLine(const std::string& message, const std::string& label, bool mainThread) {
  return std::regex_match(message, std::regex("store " + label + " read in [0-9]+ms \\(main thread: " +
                                              (mainThread ? "true" : "false") + "\\)"));
}
