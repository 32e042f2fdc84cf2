#pragma once

#include <string>

// A duration for log lines, rounded to whole seconds: "7s", "4m 10s",
// "1h 0m 5s", "2d 3h 4m" (no seconds from a day on). Zero, negative and
// non-finite values give "0s"; values above 9e15 seconds count as 9e15.
std::string durationText(double seconds);
