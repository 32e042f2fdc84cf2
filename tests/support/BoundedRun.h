#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Runs `work` in a forked copy of the test and hands back the text it
// returned; none when it did not end within `limit` (the copy is then
// killed) or ended without answering. A reader that would block or run away
// fails the test that calls it instead of holding up the suite.
std::optional<std::string> boundedRun(const std::function<std::string()>& work, std::chrono::milliseconds limit);

// Looks at `condition` every few milliseconds until it holds; false when
// `limit` passed first.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace testing_support
