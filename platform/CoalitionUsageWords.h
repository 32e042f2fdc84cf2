#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Where each figure sits in a coalition's usage record (the buffer that
// Coalitions::resourceUsage fills): the index of its 64-bit word. The record's
// writer and its reader both use these.
namespace CoalitionUsageWords {

inline constexpr size_t tasksStarted = 0;
inline constexpr size_t tasksExited = 1;
// How long the coalition has had a process in it (ns).
inline constexpr size_t nonempty = 2;
// CPU time, in Mach time units.
inline constexpr size_t cpuTime = 3;
inline constexpr size_t bytesWritten = 7;
inline constexpr size_t gpuTime = 8;
// Energy (nJ).
inline constexpr size_t energy = 11;
// The number of QoS CPU-time buckets, and the word of the first bucket.
inline constexpr size_t qosCount = 23;
inline constexpr size_t qosFirst = 24;
// The count that the QoS count word holds when the buckets are there.
inline constexpr uint64_t qosBuckets = 7;
inline constexpr size_t footprint = 40;
inline constexpr size_t gpuEnergy = 41;

}  // namespace CoalitionUsageWords

}  // namespace platform
