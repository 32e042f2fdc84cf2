#include "platform/Notices.h"

#include <unistd.h>

#include <mutex>
#include <unordered_set>

namespace platform {

namespace {

// Messages remembered as told; past this many, any message may be told again.
constexpr size_t rememberedLimit = 4096;

struct NoticeState {
  std::mutex mutex;
  NoticeWriter writer;
  std::unordered_set<std::string> told;
};

NoticeState& state() {
  static NoticeState shared;
  return shared;
}

void writeToStandardError(const std::string& message) {
  const std::string line = message + "\n";
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(2, line.data() + written, line.size() - written);
    if (n <= 0) {
      return;
    }
    written += static_cast<size_t>(n);
  }
}

}  // namespace

void setNoticeWriter(NoticeWriter writer) {
  std::lock_guard lock(state().mutex);
  state().writer = std::move(writer);
}

void noticeOnce(const std::string& message) {
  NoticeWriter writer;
  {
    std::lock_guard lock(state().mutex);
    if (state().told.size() >= rememberedLimit) {
      state().told.clear();
    }
    if (!state().told.insert(message).second) {
      return;
    }
    writer = state().writer;
  }
  try {
    if (writer) {
      writer(message);
    } else {
      writeToStandardError(message);
    }
  } catch (...) {
    // A notice that cannot be written is dropped.
  }
}

std::string noticePath(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  return shown;
}

}  // namespace platform
