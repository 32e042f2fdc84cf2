#pragma once

#include <string>

// Short texts of the live view.
namespace LiveText {

// A byte rate as "<file-style bytes>/s", the rate truncated to whole bytes;
// any rate below 1000 (and one that is not a number) reads "0 B/s", and a
// rate beyond 64 bits counts as the largest 64-bit value.
std::string bytesPerSecond(double rate);

}  // namespace LiveText
