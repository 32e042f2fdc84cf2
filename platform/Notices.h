#pragma once

#include <functional>
#include <string>

// What this machine's readers tell whoever runs them about input they left
// out (a file they skipped, a limit they reached): one line each, told once
// per run of the program.
namespace platform {

using NoticeWriter = std::function<void(const std::string& message)>;

// Where notices go from now on, for the whole program (the collector: its
// log); null restores the default, a line on standard error.
void setNoticeWriter(NoticeWriter writer);

// Tells the message unless it was told before in this run. Safe from
// several threads; never throws.
void noticeOnce(const std::string& message);

// A path as a notice shows it: control characters as "?", so that a file
// name cannot break a log line.
std::string noticePath(const std::string& path);

}  // namespace platform
