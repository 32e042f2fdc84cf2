#pragma once

#include <functional>

namespace testing_support {

// The unprivileged user that permission tests run as (CI runs as root, for
// whom permission bits mean nothing).
inline constexpr unsigned unprivilegedUserID = 65534;

// Runs `body` in a forked child that first drops to the unprivileged user and
// group, and returns the child's exit status: body's result, or 125 when the
// privileges could not be dropped or the child did not exit normally. The
// body must not use gtest assertions; it reports through its result.
int runUnprivileged(const std::function<int()>& body);

}  // namespace testing_support
