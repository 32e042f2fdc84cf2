#pragma once

#include <cstdint>
#include <string>

// The collector's log lines: "2024-03-31 03:00:05 +0200 quillmered: message\n".
namespace CollectorLog {

// The line of a message at the current wall-clock second, in the current
// time zone's local time.
std::string line(const std::string& message);

// The line of a message at unix time `time`, shown on a clock `gmtOffset`
// seconds east of UTC.
std::string line(const std::string& message, int64_t time, int64_t gmtOffset);

// Writes a line to descriptor 2, all of it; interrupted writes are retried,
// and any other failure drops the rest of the line silently.
void write(const std::string& line);

}  // namespace CollectorLog
