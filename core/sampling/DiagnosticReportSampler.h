#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/TimeZone.h"
#include "core/sampling/CrashOwners.h"
#include "core/sampling/DiagnosticReport.h"
#include "core/sampling/DiagnosticReportFiles.h"
#include "core/sampling/NameDigest.h"
#include "core/sampling/ReportFileOwners.h"
#include "platform/JournalEntries.h"

// What the report sampler has done since it was made. The counters only grow.
struct DiagnosticReportStatistics {
  // Calls of poll.
  int64_t polls = 0;
  // Stat calls on a watched folder.
  int64_t directoryStats = 0;
  // Successful folder listings.
  int64_t directoryListings = 0;
  // Names returned by all successful listings together.
  int64_t entriesListed = 0;
  // Names in each folder's first successful listing, which are never read.
  int64_t backlogIgnored = 0;
  // Queued files still listed when their turn came, opened for reading.
  int64_t headersRead = 0;
  // Reports returned.
  int64_t reportsFound = 0;
  // Queued files given up as not countable (one its owner could not have
  // made included), or still incomplete after the retry window.
  int64_t ignored = 0;
  // Queued files dropped unread, oldest first, because more new files came
  // than the queue holds.
  int64_t skipped = 0;

  friend bool operator==(const DiagnosticReportStatistics&, const DiagnosticReportStatistics&) = default;
};

// Which report files a folder is read for.
enum class ReportFiles {
  // Every kind of report file (folders of report files given to the collector).
  everyKind,
  // apport's crash files alone: the system's own folder, where this system
  // writes no other kind.
  apportOnly,
};

// Watches the folders diagnostic reports are written to, and the journal
// where one is given, and hands out the reports of files and journal entries
// that appeared since the previous poll. Files already there when a folder is
// first listed, and entries already in the journal at the first poll, are
// never counted. Only the crashes of the user's own processes and of the
// system's count (CrashOwners), and a report file only where its owner could
// have made it (ReportFileOwners::refusal): any other is ignored and read no
// further than the rule needs, with one line among the program's notices for
// each such file of the user's or the system's, and one in all for every
// other user's report file and one for every other user's core dump.
//
// A new file is queued only where its entry (lstat) is a regular file that
// may count: a file another user's or refused by its name and owner never
// takes a place in the queue, so that no number of them delays or drops the
// user's own. A listing keeps no name that cannot be a report and remembers
// the others by a digest of 8 bytes (NameDigest), so that no folder's content
// makes the sampler large. Other users' journal entries are passed over
// without taking a place among a poll's reads. One lock guards the whole
// state for a whole poll, so the sampler may be shared across threads.
class DiagnosticReportSampler {
 public:
  // apport's folder of crash reports.
  static constexpr std::string_view reportFolder = "/var/crash";
  static constexpr int64_t defaultMaxHeaderReadsPerPoll = 256;
  // New files waiting to be read. A flood beyond this drops the oldest, so
  // memory stays bounded; 16 polls' worth at the collector's per-poll limit.
  static constexpr size_t defaultMaxPendingFiles = 4096;
  // Journal entries looked at in one poll, those passed over included (other
  // users' core dumps, kernel lines that are no kill): a flood of them is read
  // through in a poll or a few, never holding the user's own back for long,
  // while a poll's work stays bounded.
  static constexpr size_t maxJournalEntriesPerPoll = 16384;
  // A file whose header is not complete yet is read again while now minus
  // the poll that first saw it is at most this many seconds.
  static constexpr int64_t retryWindowSeconds = 29;

  // The system's report folders: apport's (read with ReportFiles::apportOnly).
  // Core dumps and out-of-memory kills are in the journal.
  static std::vector<std::string> defaultDirectories();

  // Touches no watched file. The per-poll limit is at least 1, the queue
  // bound at least 1; the journal, where given, is read up to the same limit
  // of entries that count per poll. `owners` tells whose crashes count,
  // `files` which files of the folders are read.
  DiagnosticReportSampler(std::vector<std::string> directories, int64_t maxHeaderReadsPerPoll,
                          size_t maxPendingFiles = defaultMaxPendingFiles,
                          std::unique_ptr<platform::JournalFollower> journal = nullptr,
                          CrashOwners owners = CrashOwners::ofThisProcess(),
                          ReportFiles files = ReportFiles::everyKind);
  DiagnosticReportSampler(const DiagnosticReportSampler&) = delete;
  DiagnosticReportSampler& operator=(const DiagnosticReportSampler&) = delete;

  // One poll at `now` (whole unix seconds), reading report names' local times
  // in `zone`. The reports of new files in queue order, possibly none; or
  // nothing when not one folder could be checked. Reports read in a poll that
  // returns nothing are handed out, once, by the next poll that returns a list.
  std::optional<std::vector<DiagnosticReport>> poll(int64_t now, const TimeZone& zone);

  DiagnosticReportStatistics statistics() const;
  // The folders whose last check failed although something is there, in
  // watched order; all of them before the first poll.
  std::vector<std::string> unreadableDirectories() const;
  // The folders that were not there at the last check, in watched order
  // (watched for when they appear); none before the first poll.
  std::vector<std::string> missingDirectories() const;
  // Whether a journal is followed, and whether its last read succeeded
  // (false before the first poll).
  bool followsJournal() const { return journal_ != nullptr; }
  bool journalReadable() const;
  // Whether the last poll could read any source: a folder or the journal.
  bool available() const;

  const std::vector<std::string>& directories() const { return directories_; }
  int64_t maxHeaderReadsPerPoll() const { return maxHeaderReadsPerPoll_; }
  size_t maxPendingFiles() const { return maxPendingFiles_; }

 private:
  struct Watched {
    std::string path;
    // The digests of the names at the last listing that may be reports,
    // sorted; none until the folder was listed once.
    std::optional<std::vector<uint64_t>> seen;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int32_t device = 0;
    uint64_t inode = 0;
    bool readable = false;
    // Nothing was at the path at the last check.
    bool missing = false;
    // The folder's time was too close to its listing to tell a later change
    // in the same clock tick: list it again at the next poll.
    bool listAgain = false;
  };

  struct Pending {
    size_t directory = 0;
    // The name's raw bytes.
    std::string name;
    uint64_t digest = 0;
    int64_t firstSeen = 0;
  };

  // What the sampler tells once, whatever the words: other users' files
  // and dumps can come without end.
  enum class Matter { anotherUsersReportFile, anotherUsersCoreDump, queueFull };

  struct State {
    std::vector<Watched> watched;
    // New files, oldest first; read in that order.
    std::deque<Pending> pending;
    DiagnosticReportStatistics statistics;
    // Reports read in polls that returned nothing, for the next list.
    std::vector<DiagnosticReport> carried;
    bool journalReadable = false;
    // What this sampler told already.
    std::set<Matter> told;
  };
  void tellOnce(Matter matter, const std::string& line);
  // Why a report file at the path is ignored: once for all other users'
  // files, else once per file.
  void tellRefusal(const std::string& path, const ReportFileOwners::Refusal& refusal);

  bool checkDirectory(size_t index, int64_t now);
  // Whether files of this format are read here.
  bool reads(DiagnosticReportFiles::Format format) const;
  void enqueue(Pending pending);
  std::vector<DiagnosticReport> readPending(int64_t now, const TimeZone& zone);
  // The journal's new reports; none when it cannot be read.
  std::optional<std::vector<DiagnosticReport>> readJournal();

  const std::vector<std::string> directories_;
  const int64_t maxHeaderReadsPerPoll_;
  const size_t maxPendingFiles_;
  const std::unique_ptr<platform::JournalFollower> journal_;
  const CrashOwners owners_;
  const ReportFiles files_;
  const NameDigestKey digestKey_;
  mutable std::mutex mutex_;
  State state_;
};
