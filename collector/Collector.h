#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/collector-support/ClockTrust.h"
#include "core/collector-support/CollectorStore.h"
#include "core/collector-support/FaultSignalCatcher.h"
#include "core/collector-support/RecordBuffer.h"
#include "core/collector-support/TimestampSequence.h"
#include "core/collector-support/WallClockWatch.h"
#include "core/recording/Reading.h"
#include "core/recording/RecordingPolicy.h"
#include "core/sampling/DiagnosticReport.h"
#include "core/sampling/SimulatorDevices.h"
#include "core/storage/MaintenanceStep.h"
#include "core/storage/StoreWriter.h"

// What the collector reads from the world besides its store: readings, the
// awake clock, the wall clock, and where its log lines go. The program uses
// this machine's; tests script them.
struct CollectorServices {
  std::function<Reading()> takeReading;
  // Nanoseconds of the clock that stops while the machine sleeps.
  std::function<uint64_t()> uptimeNs;
  // Unix seconds with fraction.
  std::function<double()> wallClockSeconds;
  // Nanoseconds of the clock that runs on while the machine sleeps; unset:
  // the awake clock stands in.
  std::function<uint64_t()> continuousNs;
  // Writes one log message (the program: a collector log line on standard error).
  std::function<void(const std::string&)> log;
  // Fits the CPU's draw to the store's readings on battery for the process
  // energy, at start and about hourly; returns what to log (the source of
  // app energy, when it changed). Unset: no fit.
  std::function<std::optional<std::string>(StoreWriter&)> refitEnergy;
  // What a reading would run short of, asked before each one; none when
  // nothing. Unset: not asked. The program's: fewer than
  // descriptorsForReading file descriptors free.
  std::function<std::optional<std::string>()> shortage;

  // The file descriptors a reading opens for a moment (a /proc file, a
  // folder listing) besides those the collector keeps open, with room to
  // spare. A reading without them would not fail: it would quietly miss
  // what it could not open.
  static constexpr int descriptorsForReading = 8;

  // The machine's clocks and standard error, with readings from `takeReading`.
  static CollectorServices machine(std::function<Reading()> takeReading);
};

// The delay before the next reading: five times the interval when the
// reading is on battery with its display state known and every display off,
// otherwise the interval.
int64_t delaySeconds(const Reading& reading, int64_t intervalSeconds);

// The recording loop of quillmered. Everything runs on one io_context (the
// collector's serial queue, run on the main thread): a one-shot timer fires
// once per interval of awake time and takes a reading, turns it and the
// previous one into an interval record, buffers it and writes the buffer when
// due, and at once after the run's first record; SIGTERM and every other
// signal that would end the process (CollectorSignals::stopping), and a
// fault signal sent by another process, stop it after a last reading and a
// last write. A database that SQLite finds damaged
// (or not a database) stops it at once: nothing more is written into that
// file, and the records not yet
// written go into a side file next to it. The collector never exits the
// process: it ends by setting its exit status and stopping the io_context,
// and the program returns that status.
//
// Maintenance (CollectorMaintenance.cpp) rolls old minute rows up about once
// an hour of awake time, in short steps that run as blocks of their own
// between readings, each followed by a checkpoint of the write-ahead log.
class Collector {
 public:
  struct Settings {
    int64_t intervalSeconds = 60;
    std::string pauseMarker;
    // Started with --agent: a stop on a damaged database exits 0, so that the
    // service manager does not start it again to fail the same way.
    bool agent = false;
    RecordingPolicy policy = RecordingPolicy::standard;
    // The wait between checkpoint attempts while readers block it, and the
    // write-ahead log size above which the checkpoint truncates. Tests
    // shorten them; the program keeps these.
    std::chrono::nanoseconds checkpointRetryDelay = std::chrono::seconds(1);
    int64_t checkpointWALLimitBytes = StoreWriter::checkpointWALLimitBytes;
  };

  // Awake time from the end of one maintenance run to the start of the next.
  static constexpr uint64_t maintenanceEveryNs = uint64_t{3600} * 1000000000;
  // How long readers may keep the checkpoint from truncating the log before
  // the run is paused until the next one.
  static constexpr uint64_t readersMayBlockNs = uint64_t{60} * 1000000000;
  // The busy timeout of the truncating checkpoint, short so that a blocked
  // one does not hold the queue.
  static constexpr int checkpointBusyTimeoutMs = 100;

  // A maintenance run in progress. Its generation tells its step and
  // checkpoint blocks apart from those of an earlier run that was dropped,
  // which may still be queued and must not continue this one.
  struct MaintenanceRun {
    uint64_t generation = 0;
    // Awake clock when the run began.
    uint64_t startNs = 0;
    MaintenanceSummary summary;
  };

  // `previous` is the start-up's baseline reading; `timestamps.last` the
  // newest stored timestamp.
  Collector(asio::io_context& queue, std::unique_ptr<CollectorStore> store, Settings settings,
            CollectorServices services, Reading previous, TimestampSequence timestamps, RecordBuffer buffer);
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Arms the timer and starts listening for the stop signals (once).
  void start();
  // The timer's handler: one reading.
  void tick();
  // Stops after a last reading and write; ends with 0 when nothing is left
  // unwritten, else 74. Does nothing when already stopping.
  void stop(const std::string& reason);
  // Ends after a failure it cannot go on after (one that escaped a block of
  // the queue: a resource that ran short), named by `failure`: writes what
  // it can without another reading, logs one line, and ends with 74. Does
  // nothing when it has ended already.
  void stopOnFailure(const std::string& failure);

  // The process's exit status once the collector has ended, else none.
  std::optional<int> exitStatus() const { return exitStatus_; }

  const RecordBuffer& buffer() const { return buffer_; }
  const TimestampSequence& timestamps() const { return timestamps_; }
  const ClockTrust& clockTrust() const { return clockTrust_; }
  int64_t currentDelaySeconds() const { return currentDelaySeconds_; }
  std::optional<uint64_t> nextDueNs() const { return nextDueNs_; }
  int64_t recordsWritten() const { return recordsWritten_; }
  bool writeFailing() const { return writeFailing_; }
  CollectorStore& store() { return *store_; }
  const std::optional<MaintenanceRun>& maintenanceRun() const { return maintenanceRun_; }
  std::optional<uint64_t> lastMaintenanceNs() const { return lastMaintenanceNs_; }

  // Starts a maintenance run when none is in progress, writes are not
  // failing, none ended within the last hour of awake time, and the wall
  // clock can be trusted (ClockTrust). Called by every tick after its write.
  void startMaintenanceIfDue();
  // One step of the run of this generation; does nothing for another one.
  void runMaintenanceStep(uint64_t generation);
  // The checkpoint after a step of the run of this generation; `busySince`
  // is when readers first blocked it in this series of attempts.
  void checkpointAndContinue(uint64_t generation, std::optional<uint64_t> busySince);

 private:
  void schedule();
  void record(Reading reading);
  // Whether the wall clock may age readings now; logs a jump ahead when it
  // finds one. Maintenance waits while it is not.
  bool clockTrusted();
  // Whether the stored samples jump ahead by more than an hour within the
  // hour before the newest (ClockTrust::storedJumpUnheld); true when they
  // cannot be read.
  bool storedJumpUnheld() const;
  // Looks at the clocks at a reading and logs a jump ahead it finds.
  void noticeClockJump(double wallClock);
  // When the wall clock was set back far behind the last timestamp (also
  // while it already follows one set back before), lets the new records
  // follow it below the stamps given out ahead of it.
  void followWallClockBack(double wallClock);
  // When the records following a clock set back reach the stamps ahead of
  // it, places the sequence after the run of stamps the clock has reached,
  // below the next run ahead of it if any, instead of after the newest
  // stamp of all: a clock set back more than once stamps by itself again
  // once it is right, past each run of stamps given out while it was ahead.
  void continuePastStampsAhead(double wallClock);
  // The stored and buffered stamps on either side of an instant.
  StoreWriter::StampsAround stampsAround(StoreWriter& writer, int64_t instant) const;
  // The stamps around the first free stretch from `from` on: the run of
  // stamps after it, each within `gap` of the one before, is stepped past.
  StoreWriter::StampsAround freeStretchFrom(StoreWriter& writer, int64_t from, int64_t gap) const;
  // The interval a sample stamped by the clock needs free before and after it.
  int64_t stampSpacing() const;
  uint64_t continuousNs() const;
  // Fits the process energy again when an hour of awake time passed since
  // the last fit (or none was made).
  void refitEnergyIfDue();
  // True when nothing is left unwritten.
  bool write();
  void storeSimulatorDevices(StoreWriter& writer);
  // Log lines of failed writes: the first of a series and each new cause,
  // then one line when writing works again.
  void noteWriteFailed(int64_t count, const std::string& message);
  void noteWriteSucceeded(int64_t count);
  // False when the check ended the collector (a refused file, a taken lock).
  bool checkStore();
  // Writes the buffer, closes the store and logs `head` with how long it ran
  // and what was written; ends with 0 when nothing is left unwritten and it
  // has not `failed`, else 74.
  void finish(const std::string& head, bool failed);
  void end(int status);
  // Ends on a damaged database: keeps the buffer in a side file (or says how
  // many records are lost), logs how to set the file aside, and ends with the
  // data status (65, 0 with --agent).
  void stopOnDamage(const std::exception& error);
  bool isCurrentRun(uint64_t generation) const {
    return maintenanceRun_ && maintenanceRun_->generation == generation;
  }
  void postMaintenanceStep(uint64_t generation);
  // Ends the run; the next one comes an hour of awake time later.
  void endMaintenanceRun();
  // Logs the failure and ends the run.
  void maintenanceFailed(const std::exception& error);
  void log(const std::string& message) const { services_.log(message); }

  asio::io_context& queue_;
  std::unique_ptr<CollectorStore> store_;
  Settings settings_;
  CollectorServices services_;
  // Reports polled by a reading that made no record, for the next one.
  std::vector<DiagnosticReport> carriedReports_;
  Reading previous_;
  TimestampSequence timestamps_;
  WallClockWatch clockWatch_;
  // The wall clock (whole seconds) at the last reading; none before the first.
  std::optional<int64_t> lastReadingClock_;
  // The wall clock went back at a reading (or this is the first) and the
  // watch has not yet looked at a record since: a set-back is logged then,
  // and not when the stamps step past samples stamped ahead of the clock.
  bool clockSetBack_ = false;
  ClockTrust clockTrust_;
  // The clocks looked at by every reading, only to log each jump ahead when
  // it happens; `clockTrust_`, looked at by maintenance, decides on roll-ups.
  ClockTrust clockJumps_;
  RecordBuffer buffer_;
  asio::steady_timer timer_;
  asio::signal_set signals_;
  // Fault signals another process sends come through this pipe; the
  // collector's own faults keep their default action.
  FaultSignalCatcher faultSignals_;
  asio::posix::stream_descriptor faultPipe_;
  unsigned char faultSignal_ = 0;
  bool started_ = false;
  bool stopping_ = false;
  std::optional<uint64_t> lastRefitNs_;
  int64_t currentDelaySeconds_ = 0;
  std::optional<uint64_t> nextDueNs_;
  SimulatorDevices::Lookup deviceLookup_;
  // Upper-case simulator UDIDs already handed to the current database file.
  std::unordered_set<std::string> storedDevices_;
  bool reopenFailing_ = false;
  uint64_t startUptimeNs_ = 0;
  int64_t recordsWritten_ = 0;
  // The write of the run's first record was tried (it is not waited for).
  bool firstWriteTried_ = false;
  bool writeFailing_ = false;
  int64_t failedWrites_ = 0;
  std::string lastWriteFailure_;
  std::optional<int> exitStatus_;
  std::optional<uint64_t> lastMaintenanceNs_;
  std::optional<MaintenanceRun> maintenanceRun_;
  uint64_t maintenanceGenerations_ = 0;
  // The delayed checkpoint attempt; arming it again cancels the one pending.
  asio::steady_timer checkpointTimer_;
};
