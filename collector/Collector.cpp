#include "collector/Collector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "collector/UnwrittenRecords.h"
#include "core/collector-support/Cadence.h"
#include "core/collector-support/CollectorExit.h"
#include "core/collector-support/CollectorLog.h"
#include "core/collector-support/CollectorPause.h"
#include "core/collector-support/CollectorSignals.h"
#include "core/collector-support/DurationText.h"
#include "base/Numeric.h"
#include "collector/CollectorEnergy.h"
#include "core/recording/Recorder.h"
#include "core/storage/ResourceShortage.h"
#include "platform/Notices.h"
#include "platform/PowerManagement.h"
#include "platform/ProcessTable.h"

namespace {

std::string changeText(CollectorStore::Change change) {
  return change == CollectorStore::Change::deleted ? "deleted or moved away" : "replaced by another file";
}

std::string upperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

constexpr const char* rollUpWaitText = ": old samples are rolled up once the wall clock has held for an hour";

}  // namespace

CollectorServices CollectorServices::machine(std::function<Reading()> takeReading) {
  CollectorServices services;
  services.takeReading = std::move(takeReading);
  services.uptimeNs = [] { return platform::machinePowerManagement().uptimeNs(); };
  services.wallClockSeconds = [] {
    return static_cast<double>(platform::machinePowerManagement().wallClockNs()) / 1e9;
  };
  services.continuousNs = [] { return platform::machinePowerManagement().continuousNs(); };
  services.log = [](const std::string& message) { CollectorLog::write(CollectorLog::line(message)); };
  services.shortage = [] { return ResourceShortage::freeDescriptorShortage(descriptorsForReading); };
  // Whether the last fit found a rate; none before the first.
  auto fitted = std::make_shared<std::optional<bool>>();
  services.refitEnergy = [fitted](StoreWriter& writer) -> std::optional<std::string> {
    platform::ProcessTable& table = platform::machineProcessTable();
    std::string error;
    const std::optional<double> fit = CollectorEnergy::refit(*writer.connection(), table, &error);
    if (!error.empty()) {
      return "app energy: cannot read the readings on battery to fit the CPU's draw: " + error;
    }
    const bool changed = !fitted->has_value() || **fitted != fit.has_value();
    *fitted = fit.has_value();
    if (!changed) {
      return std::nullopt;
    }
    return CollectorEnergy::sourceLine(CollectorEnergy::nextSource(table.processEnergy(), fit));
  };
  return services;
}

int64_t delaySeconds(const Reading& reading, int64_t intervalSeconds) {
  const bool onBattery = reading.system.battery.has_value() && reading.system.battery->onBattery;
  std::optional<bool> anyDisplayOn;
  if (reading.power && reading.power->display) {
    anyDisplayOn = reading.power->display->builtInOn.value_or(false) || reading.power->display->externalOnCount > 0;
  }
  return Cadence::delaySeconds(intervalSeconds, onBattery, anyDisplayOn);
}

Collector::Collector(asio::io_context& queue, std::unique_ptr<CollectorStore> store, Settings settings,
                     CollectorServices services, Reading previous, TimestampSequence timestamps,
                     RecordBuffer buffer)
    : queue_(queue),
      store_(std::move(store)),
      settings_(std::move(settings)),
      services_(std::move(services)),
      previous_(std::move(previous)),
      timestamps_(timestamps),
      buffer_(std::move(buffer)),
      timer_(queue),
      signals_(queue),
      faultPipe_(queue, faultSignals_.releaseReadEnd()),
      checkpointTimer_(queue) {
  currentDelaySeconds_ = delaySeconds(previous_, settings_.intervalSeconds);
  startUptimeNs_ = services_.uptimeNs();
  clockTrust_.newestAtStart = timestamps_.last;
  clockTrust_.storedJumpUnheld = storedJumpUnheld();
  // The signals are taken over by the loop from here on: one that arrives
  // before start() waits for it instead of ending the process with records
  // unwritten. Their default action no longer applies, and nothing sets
  // them to be ignored (which would discard them). Every signal that would
  // end the process stops it the same way, with the buffer written; so does
  // a fault signal another process sent, which waits in its pipe likewise.
  for (const int signal : CollectorSignals::stopping()) {
    signals_.add(signal);
  }
}

bool Collector::storedJumpUnheld() const {
  StoreWriter* writer = store_->writer();
  if (!timestamps_.last || writer == nullptr) {
    return false;
  }
  try {
    return writer
        ->runStartAfter(Numeric::saturatingSubtract(*timestamps_.last, ClockTrust::holdSeconds),
                        ClockTrust::startGapSeconds)
        .has_value();
  } catch (const std::exception&) {
    // Without the stored stamps, roll-ups wait as after a jump.
    return true;
  }
}

void Collector::start() {
  if (started_ || stopping_) {
    return;
  }
  started_ = true;
  refitEnergyIfDue();
  schedule();
  signals_.async_wait([this](const asio::error_code& error, int signal) {
    if (!error) {
      stop(CollectorSignals::name(signal));
    }
  });
  faultPipe_.async_read_some(asio::buffer(&faultSignal_, 1), [this](const asio::error_code& error, size_t read) {
    if (!error && read == 1) {
      stop(CollectorSignals::name(faultSignal_));
    }
  });
}

void Collector::schedule() {
  const uint64_t now = services_.uptimeNs();
  const uint64_t due = Cadence::nextDue(nextDueNs_, now, currentDelaySeconds_);
  nextDueNs_ = due;
  // The due time is on the awake clock, which the steady clock is on this
  // platform; the wait is bounded so that adding it to the clock cannot overflow.
  constexpr uint64_t longestWaitNs = uint64_t{100} * 365 * 86400 * 1000000000;
  const uint64_t waitNs = std::min(due - now, longestWaitNs);
  timer_.expires_after(std::chrono::nanoseconds(static_cast<int64_t>(waitNs)));
  timer_.async_wait([this](const asio::error_code& error) {
    if (!error) {
      tick();
    }
  });
}

void Collector::tick() {
  if (stopping_) {
    return;
  }
  const CollectorPause::Marker marker = CollectorPause::markerAt(settings_.pauseMarker);
  if (marker.standing == CollectorPause::Marker::Standing::another) {
    platform::noticeOnce(marker.ignoredLine);
  }
  if (marker.pauses()) {
    log(*CollectorPause::message(true, settings_.pauseMarker, CollectorPause::Point::reading));
    stop("the pause");
    return;
  }
  if (!checkStore()) {
    return;
  }
  // A reading without the descriptors it opens would quietly miss what it
  // could not read.
  if (const auto shortage = services_.shortage ? services_.shortage() : std::nullopt) {
    stopOnFailure(*shortage);
    return;
  }
  Reading reading = services_.takeReading();
  const int64_t delay = delaySeconds(reading, settings_.intervalSeconds);
  record(std::move(reading));
  // The run's first record is written at once, so that a new collector
  // shows in the history after one reading rather than after a whole buffer.
  const bool firstRecord = !firstWriteTried_ && !buffer_.records.empty();
  if (buffer_.isDue() || firstRecord) {
    firstWriteTried_ = true;
    write();
    if (exitStatus_) {
      return;
    }
  }
  startMaintenanceIfDue();
  refitEnergyIfDue();
  if (delay != currentDelaySeconds_) {
    if (delay > settings_.intervalSeconds) {
      log("on battery with the display off: reading every " + std::to_string(delay) + " s");
    } else {
      log("reading every " + std::to_string(delay) + " s again");
    }
    currentDelaySeconds_ = delay;
  }
  schedule();
}

void Collector::record(Reading reading) {
  if (!carriedReports_.empty()) {
    std::vector<DiagnosticReport> merged = std::move(carriedReports_);
    if (reading.diagnosticReports) {
      merged.insert(merged.end(), reading.diagnosticReports->begin(), reading.diagnosticReports->end());
    }
    reading.diagnosticReports = std::move(merged);
    carriedReports_.clear();
  }
  // The sequence moves on only when the reading makes a record.
  const double wallClock = services_.wallClockSeconds();
  noticeClockJump(wallClock);
  const int64_t clock = TimestampSequence::wholeSeconds(wallClock);
  if (!lastReadingClock_ || clock < *lastReadingClock_) {
    clockSetBack_ = true;
  }
  lastReadingClock_ = clock;
  followWallClockBack(wallClock);
  continuePastStampsAhead(wallClock);
  TimestampSequence next = timestamps_;
  const int64_t timestamp = next.next(wallClock);
  std::optional<IntervalRecord> interval = Recorder::record(previous_, reading, timestamp, settings_.policy);
  if (!interval) {
    // The awake clock did not advance: keep the polled reports for the next record.
    carriedReports_ = reading.diagnosticReports.value_or(std::vector<DiagnosticReport>{});
  } else {
    timestamps_ = next;
    // A clock set back again is reported again, even while the stamps still
    // run ahead after an earlier set-back.
    if (clockSetBack_) {
      clockWatch_.isBehind = false;
    }
    const auto event = clockWatch_.observe(timestamp, settings_.intervalSeconds, wallClock);
    if (event) {
      if (const auto* wentBack = std::get_if<WallClockWatch::Event::WentBack>(&event->value)) {
        if (clockSetBack_) {
          log("the wall clock is " + durationText(static_cast<double>(wentBack->seconds)) +
              " behind the last timestamp (it was set back): " +
              "new samples get timestamps one second apart until it catches up");
        } else {
          // The clock reached samples stamped ahead of it, as the set-back's
          // line said: the stamps step past them without another line.
          clockWatch_.isBehind = false;
        }
      } else {
        log("timestamps follow the wall clock again");
      }
    }
    clockSetBack_ = false;
    const int64_t dropped = buffer_.append(std::move(*interval));
    if (dropped > 0) {
      log("buffer full (" + std::to_string(buffer_.capacity) + " records): dropped the " + std::to_string(dropped) +
          " oldest unwritten record(s)");
    }
  }
  previous_ = std::move(reading);
}

uint64_t Collector::continuousNs() const {
  return services_.continuousNs ? services_.continuousNs() : services_.uptimeNs();
}

bool Collector::clockTrusted() {
  const uint64_t now = services_.uptimeNs();
  const auto jump = clockTrust_.observe(services_.wallClockSeconds(), continuousNs(), now);
  // A jump while running is logged at the reading that finds it.
  if (jump && jump->sinceNewestStored) {
    log("the newest stored sample is " + durationText(jump->seconds) + " old" + rollUpWaitText);
  }
  return clockTrust_.trusted(now);
}

void Collector::noticeClockJump(double wallClock) {
  if (const auto jump = clockJumps_.observe(wallClock, continuousNs(), services_.uptimeNs())) {
    log("the wall clock moved " + durationText(jump->seconds) +
        " ahead of the time the machine ran (it was set ahead)" + rollUpWaitText);
  }
}

int64_t Collector::stampSpacing() const { return std::max(settings_.intervalSeconds, currentDelaySeconds_); }

StoreWriter::StampsAround Collector::stampsAround(StoreWriter& writer, int64_t instant) const {
  StoreWriter::StampsAround around = writer.stampsAround(instant);
  for (const IntervalRecord& record : buffer_.records) {
    if (record.timestamp > instant) {
      around.after = std::min(around.after.value_or(record.timestamp), record.timestamp);
    } else {
      around.atOrBefore = std::max(around.atOrBefore.value_or(record.timestamp), record.timestamp);
    }
  }
  return around;
}

StoreWriter::StampsAround Collector::freeStretchFrom(StoreWriter& writer, int64_t from, int64_t gap) const {
  std::vector<int64_t> buffered;
  buffered.reserve(buffer_.records.size());
  for (const IntervalRecord& record : buffer_.records) {
    buffered.push_back(record.timestamp);
  }
  std::sort(buffered.begin(), buffered.end());
  // The run goes on through stored and buffered stamps alike.
  int64_t end = from;
  while (true) {
    int64_t reached = writer.runEndAfter(end, gap).value_or(end);
    for (const int64_t stamp : buffered) {
      if (stamp > reached && stamp - reached <= gap) {
        reached = stamp;
      }
    }
    if (reached == end) {
      break;
    }
    end = reached;
  }
  return stampsAround(writer, end);
}

void Collector::followWallClockBack(double wallClock) {
  if (!timestamps_.last || !std::isfinite(wallClock) || wallClock < 0 ||
      wallClock >= static_cast<double>(TimestampSequence::maximumSeconds)) {
    return;
  }
  const auto clock = static_cast<int64_t>(std::floor(wallClock));
  if (*timestamps_.last - clock <= settings_.intervalSeconds) {
    return;
  }
  StoreWriter* writer = store_->writer();
  if (writer == nullptr) {
    return;
  }
  StoreWriter::StampsAround around;
  try {
    around = stampsAround(*writer, clock);
  } catch (const std::exception&) {
    // Without the stored stamps the sequence goes on one second apart.
    return;
  }
  // Records are refused at or before the hours already rolled up.
  const int64_t below = std::max(around.atOrBefore.value_or(0), writer->minutesRolledThrough());
  const int64_t ceiling = around.after.value_or(*timestamps_.last + 1);
  // A sample covers the interval before its timestamp: it is stamped by the
  // clock only where a whole interval is free on either side, never in
  // between samples of time already recorded.
  const int64_t interval = stampSpacing();
  if (clock - below < interval || ceiling - clock <= interval) {
    return;
  }
  // The clock may reach a free stretch while the stamps run ahead of it
  // after a set-back: that set-back's line said so already.
  if (clockSetBack_) {
    log("the wall clock is " + durationText(static_cast<double>(*timestamps_.last - clock)) +
        " behind the last timestamp (it was set back): new samples follow it; the samples stamped ahead of it keep "
        "their timestamps, and samples continue after them once it reaches them");
  }
  timestamps_.followBack(below, ceiling - interval);
}

void Collector::continuePastStampsAhead(double wallClock) {
  if (!timestamps_.endsFollowing(wallClock)) {
    return;
  }
  StoreWriter* writer = store_->writer();
  if (writer == nullptr) {
    return;
  }
  // Stamps closer together than two intervals leave no room for a sample
  // stamped by the clock between them: they are one run to step past.
  const int64_t spacing = stampSpacing();
  const int64_t gap = Numeric::saturatingAdd(spacing, spacing);
  try {
    // Each round reaches past at least one more run of stamps; a clock far
    // past the stamps ahead is placed at once. Should the rounds run out,
    // the sequence continues after the newest stamp given out.
    for (int round = 0; round < 16 && timestamps_.endsFollowing(wallClock); ++round) {
      const int64_t from = std::max(TimestampSequence::wholeSeconds(wallClock), *timestamps_.ceiling);
      const StoreWriter::StampsAround stretch = freeStretchFrom(*writer, from, gap);
      const int64_t below = std::max(
          {stretch.atOrBefore.value_or(0), writer->minutesRolledThrough(), timestamps_.last.value_or(0)});
      if (stretch.after) {
        timestamps_.followBack(below, *stretch.after - spacing);
      } else {
        timestamps_.continueAfter(below);
      }
    }
  } catch (const std::exception&) {
    // Without the stored stamps the sequence continues after the newest
    // stamp given out.
  }
}

void Collector::refitEnergyIfDue() {
  if (!services_.refitEnergy || stopping_) {
    return;
  }
  const uint64_t now = services_.uptimeNs();
  if (lastRefitNs_ && Numeric::counterDelta(*lastRefitNs_, now) < CollectorEnergy::refitEveryNs) {
    return;
  }
  StoreWriter* writer = store_->writer();
  if (writer == nullptr) {
    return;
  }
  lastRefitNs_ = now;
  if (const auto line = services_.refitEnergy(*writer)) {
    log(*line);
  }
}

bool Collector::write() {
  if (!checkStore()) {
    return false;
  }
  StoreWriter* writer = store_->writer();
  if (writer == nullptr) {
    // Every following tick tries again, each first trying to reopen.
    writeFailing_ = true;
    return buffer_.records.empty();
  }
  storeSimulatorDevices(*writer);
  if (exitStatus_) {
    return false;
  }
  while (true) {
    const auto count = static_cast<int64_t>(buffer_.records.size());
    try {
      if (count > 0) {
        writer->append(buffer_.records);
      }
      recordsWritten_ = Numeric::saturatingAdd(recordsWritten_, count);
      buffer_.written();
      writeFailing_ = false;
      noteWriteSucceeded(count);
      return true;
    } catch (const std::exception& error) {
      if (CollectorExit::isDamage(error)) {
        stopOnDamage(error);
        return false;
      }
      writeFailing_ = true;
      const RecordBuffer::Failure failure = buffer_.failure(error);
      if (const auto* discarded = std::get_if<RecordBuffer::Failure::Discarded>(&failure.value)) {
        log("store refused record " + std::to_string(discarded->timestamp) + ", discarded it: " + error.what());
        continue;
      }
      noteWriteFailed(count, error.what());
      return false;
    }
  }
}

void Collector::noteWriteFailed(int64_t count, const std::string& message) {
  // A full disk fails every write the same way: the first failure and each
  // new cause are logged, the repeats only counted.
  failedWrites_ = Numeric::saturatingAdd(failedWrites_, int64_t{1});
  if (message == lastWriteFailure_) {
    return;
  }
  lastWriteFailure_ = message;
  log("write of " + std::to_string(count) + " record(s) failed, keeping them for the next write: " + message);
}

void Collector::noteWriteSucceeded(int64_t count) {
  if (failedWrites_ > 0) {
    log("writing again: wrote " + std::to_string(count) + " kept record(s) after " + std::to_string(failedWrites_) +
        " failed write(s)");
  }
  failedWrites_ = 0;
  lastWriteFailure_.clear();
}

void Collector::storeSimulatorDevices(StoreWriter& writer) {
  std::vector<SimulatorDevice> devices;
  for (const IntervalRecord& record : buffer_.records) {
    if (!record.diagnosticReports) {
      continue;
    }
    for (const DiagnosticReportCount& count : *record.diagnosticReports) {
      if (!count.simulatorDevice) {
        continue;
      }
      std::string udid = upperCased(*count.simulatorDevice);
      if (storedDevices_.insert(udid).second) {
        devices.push_back(deviceLookup_.device(udid));
      }
    }
  }
  if (devices.empty()) {
    return;
  }
  try {
    writer.storeDevices(devices, buffer_.records.back().timestamp);
  } catch (const std::exception& error) {
    if (CollectorExit::isDamage(error)) {
      stopOnDamage(error);
      return;
    }
    log(std::string("could not store the simulator devices of crash reports: ") + error.what());
  }
}

bool Collector::checkStore() {
  const CollectorStore::Outcome outcome = store_->check();
  const std::string& path = store_->path();
  const auto prefix = [&](const std::optional<CollectorStore::Change>& change, const std::string& tail) {
    return change ? path + " was " + changeText(*change) + tail : std::string();
  };
  if (std::holds_alternative<CollectorStore::Unchanged>(outcome)) {
    return true;
  }
  if (const auto* reopened = std::get_if<CollectorStore::Reopened>(&outcome)) {
    // A new file has none of the devices handed to the old one, and gets
    // its maintenance at the next tick. A block of the dropped run that is
    // still queued finds its generation gone.
    storedDevices_.clear();
    maintenanceRun_.reset();
    lastMaintenanceNs_.reset();
    std::string message = prefix(reopened->change, " while recording; ");
    if (!reopened->lastStoredTimestamp) {
      message += "created a new database there";
    } else {
      const int64_t newest = *reopened->lastStoredTimestamp;
      message += "opened the database that is there now";
      const int64_t dropped = buffer_.discard(newest);
      if (dropped > 0) {
        message += "; dropped " + std::to_string(dropped) + " buffered record(s) not newer than its newest sample";
      }
      timestamps_.last = std::max(timestamps_.last.value_or(newest), newest);
      timestamps_.ceiling.reset();
    }
    message += "; " + std::to_string(buffer_.records.size()) + " buffered record(s) will be written to it";
    log(message);
    reopenFailing_ = false;
    return true;
  }
  const size_t count = buffer_.records.size();
  if (const auto* failed = std::get_if<CollectorStore::Failed>(&outcome)) {
    if (failed->change) {
      log(prefix(failed->change, " while recording and cannot be opened again; keeping ") + std::to_string(count) +
          " record(s) and retrying at each reading: " + failed->message);
    } else if (!reopenFailing_) {
      log("cannot open " + path + " again; retrying at each reading: " + failed->message);
    }
    reopenFailing_ = true;
    return true;
  }
  if (const auto* refused = std::get_if<CollectorStore::Refused>(&outcome)) {
    log(prefix(refused->change, " while recording, and ") + "the file there now is not one to write to: " +
        refused->error.description() + "; stopping with " + std::to_string(count) + " record(s) unwritten");
    // Not turned into 0 by --agent: the file that was recorded to is gone.
    end(CollectorExit::status(CollectorExit::startFailure(refused->error), false));
    return false;
  }
  const auto& taken = std::get<CollectorStore::LockTaken>(outcome);
  log(prefix(taken.change, " while recording, and ") + "another collector is recording to it now; stopping with " +
      std::to_string(count) + " record(s) unwritten");
  end(75);
  return false;
}

void Collector::stop(const std::string& reason) {
  if (stopping_) {
    return;
  }
  stopping_ = true;
  timer_.cancel();
  checkpointTimer_.cancel();
  asio::error_code ignored;
  signals_.cancel(ignored);
  faultPipe_.cancel(ignored);

  Reading reading = services_.takeReading();
  // A final interval shorter than one awake second is not worth a record.
  if (reading.processes.uptimeNs >= Numeric::saturatingAdd(previous_.processes.uptimeNs, uint64_t{1000000000})) {
    record(std::move(reading));
  }
  finish("stopped on " + reason, false);
}

void Collector::stopOnFailure(const std::string& failure) {
  if (exitStatus_) {
    return;
  }
  stopping_ = true;
  finish("cannot go on: " + failure + "; stopped", true);
}

void Collector::finish(const std::string& head, bool failed) {
  const bool ok = write();
  if (exitStatus_) {
    return;
  }
  store_->close();
  const uint64_t awakeNs = Numeric::counterDelta(startUptimeNs_, services_.uptimeNs());
  const std::string line = head + " after " + durationText(static_cast<double>(awakeNs) / 1e9) + " awake: " +
                           std::to_string(recordsWritten_) + " record(s) written, ";
  if (ok) {
    log(line + "none left unwritten");
  } else {
    log(line + std::to_string(buffer_.records.size()) + " left unwritten");
  }
  end(ok && !failed ? 0 : CollectorExit::status(CollectorExit::StartFailure::io, settings_.agent));
}

void Collector::stopOnDamage(const std::exception& error) {
  const std::string& path = store_->path();
  const size_t count = buffer_.records.size();
  std::string message = "cannot write to " + path + ": " + error.what() + "; stopping with " + std::to_string(count) +
                        " record(s) unwritten";
  if (count > 0) {
    try {
      message += ", kept in " + UnwrittenRecords::keep(path, buffer_.records);
    } catch (const std::exception& keepError) {
      message += ", which are lost (they could not be kept in a file of their own: " + std::string(keepError.what()) +
                 ")";
    }
  }
  store_->close();
  const CollectorExit::StartFailure failure = CollectorExit::startFailure(error);
  log(CollectorExit::failureMessage(message + CollectorExit::setAsideAdvice(error, path), failure, settings_.agent));
  end(CollectorExit::status(failure, settings_.agent));
}

void Collector::end(int status) {
  stopping_ = true;
  exitStatus_ = status;
  timer_.cancel();
  checkpointTimer_.cancel();
  asio::error_code ignored;
  signals_.cancel(ignored);
  faultPipe_.cancel(ignored);
  queue_.stop();
}
