#pragma once

#include <optional>
#include <string>

#include "ui/collector/LaunchJob.h"

// What the service manager answered about a job: the job, that it has no
// such job loaded, or nothing because it could not be asked. A failed ask
// never reads as a job that is gone.
struct JobLookup {
  enum class Kind { job, notLoaded, couldNotAsk };

  Kind kind = Kind::notLoaded;
  // Only with `job`.
  std::optional<LaunchJob> job;
  // Only with `couldNotAsk`: what the tool said.
  std::string problem;

  static JobLookup found(LaunchJob job) { return {Kind::job, std::move(job), {}}; }
  static JobLookup notLoaded() { return {Kind::notLoaded, std::nullopt, {}}; }
  static JobLookup couldNotAsk(std::string problem) { return {Kind::couldNotAsk, std::nullopt, std::move(problem)}; }

  bool couldAsk() const { return kind != Kind::couldNotAsk; }

  friend bool operator==(const JobLookup&, const JobLookup&) = default;
};
