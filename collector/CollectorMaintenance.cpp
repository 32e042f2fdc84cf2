// Maintenance in the running collector: when a run starts, its steps as
// separate blocks on the collector's queue, the checkpoint after each step
// with its retries while readers block it, and the end of a run.

#include <cmath>

#include "collector/Collector.h"
#include "collector/MaintenanceSummaryText.h"
#include "core/collector-support/CollectorExit.h"
#include "core/collector-support/DurationText.h"
#include "base/Numeric.h"
#include "base/TimeZone.h"
#include "core/storage/FileIdentity.h"
#include "core/storage/RetentionPolicy.h"

namespace {

constexpr double nanosecondsPerSecond = 1e9;

const std::string failurePrefix = "maintenance stopped, will try again in an hour: ";

}  // namespace

void Collector::startMaintenanceIfDue() {
  if (maintenanceRun_ || writeFailing_ || stopping_) {
    return;
  }
  const uint64_t now = services_.uptimeNs();
  if (lastMaintenanceNs_ && Numeric::counterDelta(*lastMaintenanceNs_, now) < maintenanceEveryNs) {
    return;
  }
  if (!clockTrusted()) {
    return;
  }
  maintenanceGenerations_ = Numeric::saturatingAdd(maintenanceGenerations_, uint64_t{1});
  maintenanceRun_ = MaintenanceRun{maintenanceGenerations_, now, MaintenanceSummary{}};
  postMaintenanceStep(maintenanceGenerations_);
}

void Collector::postMaintenanceStep(uint64_t generation) {
  asio::post(queue_, [this, generation] { runMaintenanceStep(generation); });
}

void Collector::runMaintenanceStep(uint64_t generation) {
  if (!isCurrentRun(generation)) {
    return;
  }
  StoreWriter* writer = store_->writer();
  if (stopping_ || writer == nullptr) {
    maintenanceRun_.reset();
    return;
  }
  // A file replaced under the writer is the tick's store check's to deal
  // with; the run is dropped without waiting an hour.
  const std::optional<FileIdentity> atPath = FileIdentity::ofPath(writer->path());
  if (!atPath || !writer->fileIdentity() || *atPath != *writer->fileIdentity() || writeFailing_) {
    maintenanceRun_.reset();
    return;
  }

  // A clock that jumped ahead meanwhile ages nothing: the run is dropped
  // and starts again once the clock has held.
  if (!clockTrusted()) {
    maintenanceRun_.reset();
    return;
  }
  const uint64_t begin = services_.uptimeNs();
  const int64_t now = Numeric::clampToInt64(std::floor(services_.wallClockSeconds()));
  std::optional<MaintenanceStep> step;
  try {
    step = writer->maintenanceStep(now, RetentionPolicy::standard, TimeZone::current(),
                                   StoreWriter::maintenanceHoursPerStep);
  } catch (const std::exception& error) {
    maintenanceFailed(error);
    return;
  }
  MaintenanceSummary& summary = maintenanceRun_->summary;
  const double stepSeconds =
      static_cast<double>(Numeric::counterDelta(begin, services_.uptimeNs())) / nanosecondsPerSecond;
  summary.longestStepSeconds = std::max(summary.longestStepSeconds, stepSeconds);
  summary.add(*step);
  if (!step->isIdle()) {
    checkpointAndContinue(generation, std::nullopt);
    return;
  }

  // Nothing more to do: the run ends.
  if (summary.steps > 0) {
    const double runSeconds =
        static_cast<double>(Numeric::counterDelta(maintenanceRun_->startNs, services_.uptimeNs())) /
        nanosecondsPerSecond;
    log("maintenance: " + maintenanceSummaryText(summary) + " in " + durationText(runSeconds));
    try {
      if (const auto sizes = writer->compact(StoreWriter::compactMinimumFreeBytes)) {
        log("maintenance: compacted the database from " + std::to_string(sizes->first) + " to " +
            std::to_string(sizes->second) + " bytes");
      }
    } catch (const std::exception& error) {
      maintenanceFailed(error);
      return;
    }
  }
  endMaintenanceRun();
}

void Collector::checkpointAndContinue(uint64_t generation, std::optional<uint64_t> busySince) {
  if (!isCurrentRun(generation) || stopping_) {
    return;
  }
  StoreWriter* writer = store_->writer();
  if (writer == nullptr) {
    maintenanceRun_.reset();
    return;
  }
  bool done = false;
  try {
    done = writer->checkpoint(settings_.checkpointWALLimitBytes, checkpointBusyTimeoutMs);
  } catch (const std::exception& error) {
    maintenanceFailed(error);
    return;
  }
  if (done) {
    postMaintenanceStep(generation);
    return;
  }
  const uint64_t now = services_.uptimeNs();
  const uint64_t since = busySince.value_or(now);
  if (Numeric::counterDelta(since, now) < readersMayBlockNs) {
    MaintenanceSummary& summary = maintenanceRun_->summary;
    summary.pauses = Numeric::saturatingAdd(summary.pauses, int64_t{1});
    // Waiting is done off the queue, so readings go on meanwhile.
    checkpointTimer_.expires_after(settings_.checkpointRetryDelay);
    checkpointTimer_.async_wait([this, generation, since](const asio::error_code& error) {
      if (!error) {
        checkpointAndContinue(generation, since);
      }
    });
    return;
  }
  log("maintenance paused: readers kept the database busy for a minute; continuing in an hour (" +
      maintenanceSummaryText(maintenanceRun_->summary) + " so far)");
  endMaintenanceRun();
}

void Collector::endMaintenanceRun() {
  maintenanceRun_.reset();
  lastMaintenanceNs_ = services_.uptimeNs();
}

void Collector::maintenanceFailed(const std::exception& error) {
  if (CollectorExit::isDamage(error)) {
    maintenanceRun_.reset();
    stopOnDamage(error);
    return;
  }
  log(failurePrefix + error.what());
  endMaintenanceRun();
}
