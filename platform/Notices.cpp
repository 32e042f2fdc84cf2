/*
 * Keeps one process-wide set of notice keys behind a mutex, so each key is written once and a
 * single overflow line is written when the set is full. The writer is copied out under the lock
 * and called only after the lock is released.
 */
#include "platform/Notices.h"

#include <mutex>
#include <unordered_set>

#include "base/StandardErrorLine.h"

namespace platform {

namespace {

struct NoticeState {
  std::mutex mutex;
  NoticeWriter writer;
  std::unordered_set<std::string> told;
  bool limitTold = false;
};

NoticeState& state() {
  static NoticeState shared;
  return shared;
}

}  // namespace

void setNoticeWriter(NoticeWriter writer) {
  std::lock_guard lock(state().mutex);
  state().writer = std::move(writer);
}

void noticeOnce(const std::string& message) { noticeOnce(message, message); }

void noticeOnce(const std::string& key, const std::string& message) {
  NoticeWriter writer;
  std::string line = message;
  {
    std::lock_guard lock(state().mutex);
    NoticeState& shared = state();
    if (shared.told.contains(key)) {
      return;
    }
    // Once noticeLimit keys are stored, no new key is stored: the first such call swaps its text
    // for the overflow line, and every later one returns silently.
    if (shared.told.size() >= noticeLimit) {
      if (shared.limitTold) {
        return;
      }
      shared.limitTold = true;
      line = "more than " + std::to_string(noticeLimit) + " notices in this run; the rest are left out";
    } else {
      shared.told.insert(key);
    }
    // The copy lets the write below run without holding the mutex.
    writer = shared.writer;
  }
  StandardErrorLine::writeThrough(writer, line);
}

std::string noticePath(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    // Bytes 0x00 to 0x1F and 0x7F become '?'. The cast keeps bytes of 0x80 and above from reading
    // as negative, so UTF-8 survives.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '?';
    }
  }
  return shown;
}

}  // namespace platform
