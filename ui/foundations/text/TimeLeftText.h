#pragma once

#include <string>

// Hours of battery left as a compact text in steps of 10 minutes: "10m",
// "50m", "1h", "1h 30m"; "20h+" from 20 hours; "0m" for no time, a negative
// figure or one that is not finite.
std::string timeLeftText(double hours);
