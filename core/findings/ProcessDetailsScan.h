#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/findings/Finding.h"
#include "core/reader/SnapshotWorkers.h"
#include "core/storage/Connection.h"

// The recorded processes behind many app findings, found in one pass over
// `process_usage` instead of one grouped query per finding. The pass reads
// the rows of the union of the findings' periods once, in ts order, and
// keeps per finding what the per-finding query would have grouped: by
// process name, distinct pids, summed CPU seconds and written bytes and the
// largest footprint. The CPU seconds are the exact sum of the rows' figures
// rounded once (ExactSum), the bytes an integer sum, so that every figure is
// the same to the last bit however the rows are split over connections. An
// app is selected by name and bundle id only, compared byte for byte as SQL
// compares them.
namespace ProcessDetailsScan {

struct Request {
  FindingSubject subject;
  // The period after < ts <= through.
  int64_t after = 0;
  int64_t through = 0;
  // Decides the order of the processes.
  FindingRule rule = FindingRule::fastDrain;
  // Whether to look for a process named like "Helper (Renderer)".
  bool checkRenderer = false;

  friend bool operator==(const Request&, const Request&) = default;
};

// Requests as keys of a hashed table.
struct RequestHash {
  size_t operator()(const Request& request) const noexcept;
};

struct Answer {
  bool hasRenderer = false;
  // At most three, in the rule's order, then by name.
  std::vector<FindingProcess> processes;

  friend bool operator==(const Answer&, const Answer&) = default;
};

// The requests' periods joined where they overlap or touch, ascending: the
// rows a run reads.
SnapshotWorkers::Ranges unionOfPeriods(const std::vector<Request>& requests);

// One answer per request, in the requests' order, read inside the caller's
// read transaction on `connection`; with `parallel`, long periods are split
// by ts over its extra connections. Failures are StoreErrors.
std::vector<Answer> run(Connection& connection, const std::vector<Request>& requests,
                        const SnapshotWorkers::Setup* parallel = nullptr);

// The largest number of processes an answer lists.
inline constexpr size_t processLimit = 3;

}  // namespace ProcessDetailsScan
