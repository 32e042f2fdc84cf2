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
#include <unordered_set>
#include <vector>

#include "base/TimeZone.h"
#include "core/sampling/ApportReports.h"
#include "core/sampling/CrashOwners.h"
#include "core/sampling/DiagnosticReport.h"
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
  // Queued files given up as not countable (an apport crash file its owner
  // could not have made included), or still incomplete after the retry window.
  int64_t ignored = 0;
  // Queued files dropped unread, oldest first and other users' before the
  // user's and the system's, because more new files came than the queue holds.
  int64_t skipped = 0;

  friend bool operator==(const DiagnosticReportStatistics&, const DiagnosticReportStatistics&) = default;
};

// Watches the folders diagnostic reports are written to, and the journal
// where one is given, and hands out the reports of files and journal entries
// that appeared since the previous poll. Files already there when a folder is
// first listed, and entries already in the journal at the first poll, are
// never counted. Only the crashes of the user's own processes and of the
// system's count (CrashOwners), and an apport crash file only where its
// owner could have made it (ApportReports::refusal): any other is ignored
// and read no further than the rule needs, with one line among the program's
// notices for each such file of the user's or the system's, and one in all
// for every other user's crash file and core dump.
//
// A new file is queued only where its entry (lstat) is a regular file that
// may count: an apport crash file another user's or refused by its name and
// owner never takes a place in the queue, so that no number of them delays
// or drops the user's own. Report files of other kinds count whoever owns
// them; other users' wait behind the user's and the system's, and are
// dropped first when the queue is full (told once). One lock guards the
// whole state for a whole poll, so the sampler may be shared across threads.
class DiagnosticReportSampler {
 public:
  // apport's folder of crash reports.
  static constexpr std::string_view reportFolder = "/var/crash";
  static constexpr int64_t defaultMaxHeaderReadsPerPoll = 256;
  // New files waiting to be read. A flood beyond this drops the oldest, other
  // users' first, so memory stays bounded; 16 polls' worth at the
  // collector's per-poll limit.
  static constexpr size_t defaultMaxPendingFiles = 4096;
  // A file whose header is not complete yet is read again while now minus
  // the poll that first saw it is at most this many seconds.
  static constexpr int64_t retryWindowSeconds = 29;

  // The system's report folders: apport's. (Core dumps and out-of-memory
  // kills are in the journal.)
  static std::vector<std::string> defaultDirectories();

  // Touches no watched file. The per-poll limit is at least 1, the queue
  // bound at least 1; the journal, where given, is read up to the same limit
  // per poll. `owners` tells whose crashes count.
  DiagnosticReportSampler(std::vector<std::string> directories, int64_t maxHeaderReadsPerPoll,
                          size_t maxPendingFiles = defaultMaxPendingFiles,
                          std::unique_ptr<platform::JournalFollower> journal = nullptr,
                          CrashOwners owners = CrashOwners::ofThisProcess());
  DiagnosticReportSampler(const DiagnosticReportSampler&) = delete;
  DiagnosticReportSampler& operator=(const DiagnosticReportSampler&) = delete;

  // One poll at `now` (whole unix seconds), reading report names' local times
  // in `zone`. The reports of new files in queue order, possibly none; or
  // nothing when not one folder could be checked. Reports read in a poll that
  // returns nothing are handed out, once, by the next poll that returns a list.
  std::optional<std::vector<DiagnosticReport>> poll(int64_t now, const TimeZone& zone);

  DiagnosticReportStatistics statistics() const;
  // The folders whose last check failed, in watched order; all of them before the first poll.
  std::vector<std::string> unreadableDirectories() const;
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
    // Names at the last listing; none until the folder was listed once.
    std::optional<std::unordered_set<std::string>> listing;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int32_t device = 0;
    uint64_t inode = 0;
    bool readable = false;
    // The folder's time was too close to its listing to tell a later change
    // in the same clock tick: list it again at the next poll.
    bool listAgain = false;
  };

  struct Pending {
    size_t directory = 0;
    std::string name;
    int64_t firstSeen = 0;
  };

  // What the sampler tells once, whatever the words: other users' files
  // and dumps can come without end.
  enum class Matter { anotherUsersCrashFile, anotherUsersCoreDump, queueFull };

  struct State {
    std::vector<Watched> watched;
    // New files of the user and the system, then those of other users
    // (report kinds that count whoever owns them), each oldest first; read
    // in that order.
    std::deque<Pending> pending;
    std::deque<Pending> othersPending;
    DiagnosticReportStatistics statistics;
    // Reports read in polls that returned nothing, for the next list.
    std::vector<DiagnosticReport> carried;
    bool journalReadable = false;
    // What this sampler told already.
    std::set<Matter> told;
  };
  void tellOnce(Matter matter, const std::string& line);
  // Why a crash file at the path is ignored: once for all other users'
  // files, else once per file.
  void tellRefusal(const std::string& path, const ApportReports::Refusal& refusal);

  bool checkDirectory(size_t index, int64_t now);
  // Queues a new name of a folder that may count, told by its entry.
  void enqueueCandidate(Pending pending);
  void enqueue(Pending pending, bool othersFile);
  std::vector<DiagnosticReport> readPending(int64_t now, const TimeZone& zone);
  // Reads a queue's files while `read` is below the limit, appending to `reports`.
  void readQueue(std::deque<Pending>& queue, int64_t now, const TimeZone& zone, int64_t& read,
                 std::vector<DiagnosticReport>& reports);
  // The journal's new reports; none when it cannot be read.
  std::optional<std::vector<DiagnosticReport>> readJournal();

  const std::vector<std::string> directories_;
  const int64_t maxHeaderReadsPerPoll_;
  const size_t maxPendingFiles_;
  const std::unique_ptr<platform::JournalFollower> journal_;
  const CrashOwners owners_;
  mutable std::mutex mutex_;
  State state_;
};
