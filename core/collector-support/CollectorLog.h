#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/collector-support/CollectorLogFile.h"

// The collector's log lines: "2024-03-31 03:00:05 +0200 quillmered: message\n".
namespace CollectorLog {

// The line of a message at the current wall-clock second, in the current
// time zone's local time.
std::string line(const std::string& message);

// The line of a message at unix time `time`, shown on a clock `gmtOffset`
// seconds east of UTC. The message stays on its line whatever paths and
// names it quotes: it is written as DisplayText::escaped writes it (a line
// feed as "\n", ESC as "\x1b", a backslash doubled), and bytes that are not
// valid UTF-8 (raw argument bytes, say) become U+FFFD.
std::string line(const std::string& message, int64_t time, int64_t gmtOffset);

// Writes bytes to a descriptor, retrying interrupted writes; stops at any
// other failure or a write of nothing. Returns the bytes written.
size_t writeAll(int descriptor, std::string_view bytes);

// Writes a line to descriptor 2, all of it; interrupted writes are retried,
// and any other failure drops the rest of the line silently. Then keeps the
// log within its bound, as keepBounded does. Safe from several threads.
void write(const std::string& line);

// When descriptor 2 is a regular file larger than
// CollectorLogFile::trimThreshold, trims it to the whole lines of its last
// CollectorLogFile::trimKeep bytes and adds the line "the log had <size>
// bytes; kept its last <bytes written back>". One rule at start and after
// every line written, so that no steady writer grows the log without end
// while the collector runs. The trim, when one was made.
std::optional<CollectorLogFile::Trim> keepBounded();

}  // namespace CollectorLog
