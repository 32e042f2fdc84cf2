#pragma once

#include <cstdint>

// A byte count summed as a double, back as an unsigned integer: zero,
// negatives, NaN and both infinities give 0; 2^64 and above give the maximum;
// anything else is truncated toward zero.
uint64_t saturatingUInt64(double value);
