#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ui/foundations/program/DebugLog.h"

// Turns the debug log on while it lives and keeps the messages written, from
// any thread, without their time prefix and line feed.
class LogCapture {
 public:
  LogCapture() { DebugLog::setEnabled(true); }
  ~LogCapture() { DebugLog::setEnabled(false); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  void add(std::string_view line) {
    // "[quillmere-app HH:MM:SS.mmm] " before the message, "\n" after it.
    const size_t start = line.find("] ");
    std::string_view message = line.substr(start == std::string_view::npos ? 0 : start + 2);
    if (!message.empty() && message.back() == '\n') {
      message.remove_suffix(1);
    }
    const std::lock_guard lock(mutex_);
    messages_.emplace_back(message);
  }

  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  DebugLog::OutputPin pin_{DebugLog::Output{[] { return Date{}; }, [this](std::string_view line) { add(line); }}};
};
