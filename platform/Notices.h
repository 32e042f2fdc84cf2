#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What this machine's readers tell whoever runs them about input they left
// out (a file they skipped, a limit they reached): one line each, told once
// per run of the program.
namespace platform {

using NoticeWriter = std::function<void(const std::string& message)>;

// How many different notices a run tells; past them one line says that the
// rest are left out, and nothing more is told, so that input without end
// cannot make lines without end.
inline constexpr size_t noticeLimit = 4096;

// Where notices go from now on, for the whole program (the collector: its
// log); null restores the default, a line on standard error.
void setNoticeWriter(NoticeWriter writer);

// Tells the message unless it was told before in this run. Safe from
// several threads; never throws.
void noticeOnce(const std::string& message);

// Tells the message unless a notice with this key was told before in this
// run: for a matter told once whose words may differ from one time to the
// next (a count, say).
void noticeOnce(const std::string& key, const std::string& message);

// A path as a notice shows it: control characters as "?", so that a file
// name cannot break a log line.
std::string noticePath(const std::string& path);

}  // namespace platform
