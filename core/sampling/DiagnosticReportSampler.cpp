/*
 * Gathers diagnostic reports from watched folders and an optional journal, one poll at a time,
 * with all state behind one mutex. Each poll first checks every folder with checkDirectory, which
 * relists a folder only when its stamp, device or inode changed or the last listing may have
 * missed a change, and keeps sorted digests of the report names it saw. Names new since the
 * previous listing are queued, while a folder's first listing only records its backlog.
 * readPending then reads at most maxHeaderReadsPerPoll_ queued headers, keeping incomplete ones
 * within retryWindowSeconds, readJournal adds the journal's reports, and a poll where no source
 * answered carries its reports to the next one that does.
 */
#include "core/sampling/DiagnosticReportSampler.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/Numeric.h"
#include "core/sampling/DiagnosticReportFiles.h"
#include "core/sampling/JournalReports.h"
#include "platform/Accounts.h"
#include "platform/FileHeader.h"
#include "platform/FolderListing.h"
#include "platform/Notices.h"

namespace {

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

// A file time in nanoseconds, clamped so that far-off times cannot overflow.
int64_t nanosecondsOf(int64_t seconds, int64_t nanoseconds) {
  // 9e9 seconds times 1e9 is 9e18, under the int64_t maximum of about 9.22e18, so the product
  // cannot overflow.
  constexpr int64_t limit = 9'000'000'000;
  return std::clamp(seconds, -limit, limit) * nanosecondsPerSecond + nanoseconds;
}

// Whether a folder stamped `modified` may still change within the same clock
// tick after a listing that ended at `listedAt`, so that the change would not
// move its time.
bool mayChangeUnseen(const platform::FolderStatus& status, int64_t listedAt) {
  // A folder stamped within one tick before the listing ended could change again and keep the same
  // stamp. Example: with a one-second tick, a stamp of 100.0 s and a listing ending at 100.5 s,
  // 100 s is later than 99.5 s, so the folder is listed again.
  int64_t tick = platform::fileTimeTickNanoseconds();
  if (status.modifiedNanoseconds == 0) {
    // File systems that keep whole seconds stamp a whole second alike.
    tick = std::max(tick, nanosecondsPerSecond);
  }
  return nanosecondsOf(status.modifiedSeconds, status.modifiedNanoseconds) > listedAt - tick;
}

// Saturates, so counters stop at their maximum instead of wrapping.
void increment(int64_t& counter, int64_t by = 1) { counter = Numeric::saturatingAdd(counter, by); }

}  // namespace

std::vector<std::string> DiagnosticReportSampler::defaultDirectories() { return {std::string(reportFolder)}; }

DiagnosticReportSampler::DiagnosticReportSampler(std::vector<std::string> directories, int64_t maxHeaderReadsPerPoll,
                                                 size_t maxPendingFiles,
                                                 std::unique_ptr<platform::JournalFollower> journal,
                                                 CrashOwners owners, ReportFiles files)
    : directories_(std::move(directories)),
      maxHeaderReadsPerPoll_(std::max<int64_t>(1, maxHeaderReadsPerPoll)),
      maxPendingFiles_(std::max<size_t>(1, maxPendingFiles)),
      journal_(std::move(journal)),
      owners_(owners),
      files_(files),
      digestKey_(NameDigestKey::random()) {
  // Both limits are raised to at least 1 above; each folder starts without a seen set, which marks
  // its first listing as the backlog.
  for (const std::string& path : directories_) {
    Watched watched;
    watched.path = path;
    state_.watched.push_back(std::move(watched));
  }
}

std::optional<std::vector<DiagnosticReport>> DiagnosticReportSampler::poll(int64_t now, const TimeZone& zone) {
  // Every public method takes the mutex, and the private ones below run only while poll holds it.
  const std::lock_guard lock(mutex_);
  bool anyAnswered = false;
  for (size_t index = 0; index < state_.watched.size(); ++index) {
    // The call comes before ||, so every folder is checked even after one has answered.
    anyAnswered = checkDirectory(index, now) || anyAnswered;
  }
  // Queued files are read even when no folder answered this poll.
  std::vector<DiagnosticReport> reports = readPending(now, zone);
  if (auto journalReports = readJournal()) {
    anyAnswered = true;
    increment(state_.statistics.reportsFound, static_cast<int64_t>(journalReports->size()));
    std::move(journalReports->begin(), journalReports->end(), std::back_inserter(reports));
  }
  increment(state_.statistics.polls);
  // Neither a folder nor the journal answered: the poll gives none.
  if (!anyAnswered) {
    // Reports counted as found are not lost: the next list carries them.
    std::move(reports.begin(), reports.end(), std::back_inserter(state_.carried));
    return std::nullopt;
  }
  if (state_.carried.empty()) {
    return reports;
  }
  // Carried reports come first, ahead of this poll's.
  std::vector<DiagnosticReport> result = std::move(state_.carried);
  state_.carried.clear();
  std::move(reports.begin(), reports.end(), std::back_inserter(result));
  return result;
}

DiagnosticReportStatistics DiagnosticReportSampler::statistics() const {
  const std::lock_guard lock(mutex_);
  return state_.statistics;
}

std::vector<std::string> DiagnosticReportSampler::unreadableDirectories() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const Watched& watched : state_.watched) {
    // A missing folder is listed only as missing, not also as unreadable.
    if (!watched.readable && !watched.missing) {
      result.push_back(watched.path);
    }
  }
  return result;
}

std::vector<std::string> DiagnosticReportSampler::missingDirectories() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const Watched& watched : state_.watched) {
    if (watched.missing) {
      result.push_back(watched.path);
    }
  }
  return result;
}

bool DiagnosticReportSampler::journalReadable() const {
  const std::lock_guard lock(mutex_);
  return state_.journalReadable;
}

bool DiagnosticReportSampler::available() const {
  const std::lock_guard lock(mutex_);
  // True while the journal or any one folder was readable at its last check.
  return state_.journalReadable || std::any_of(state_.watched.begin(), state_.watched.end(),
                                               [](const Watched& watched) { return watched.readable; });
}

std::optional<std::vector<DiagnosticReport>> DiagnosticReportSampler::readJournal() {
  // Without a journal the result is none, which poll takes as the journal not answering.
  if (!journal_) {
    return std::nullopt;
  }
  std::vector<DiagnosticReport> reports;
  // Looked up at the first entry of each read: the account may come with a
  // later install.
  std::optional<std::optional<uint32_t>> oomdUser;
  const auto counted = [&](const platform::JournalEntry& entry) {
    // The outer optional marks whether the account was looked up in this read; the inner one is
    // none when no such account exists, and reportOf gets it as is.
    if (!oomdUser) {
      const auto account = platform::accountNamed(std::string(JournalReports::oomdAccount));
      oomdUser = account ? std::optional<uint32_t>(account->uid) : std::nullopt;
    }
    // An entry that becomes a report returns true; any other returns false, and another user's
    // core dump also sends one notice shared by all of them.
    if (auto report = JournalReports::reportOf(entry, *oomdUser, owners_)) {
      reports.push_back(std::move(*report));
      return true;
    }
    if (const auto user = JournalReports::anotherUsersCoreDump(entry, owners_)) {
      tellOnce(Matter::anotherUsersCoreDump, "the journal holds a core dump of a process of uid " +
                                                 std::to_string(*user) + ", another user; " + owners_.ruleWords() +
                                                 " (told once for all other users' core dumps)");
    }
    return false;
  };
  state_.journalReadable =
      journal_->read(static_cast<size_t>(maxHeaderReadsPerPoll_), maxJournalEntriesPerPoll, counted);
  // When read reports failure, reports gathered by the callback so far are not returned.
  if (!state_.journalReadable) {
    return std::nullopt;
  }
  return reports;
}

bool DiagnosticReportSampler::reads(DiagnosticReportFiles::Format format) const {
  // Apport files are read in every mode; the other formats only with everyKind.
  return files_ == ReportFiles::everyKind || format == DiagnosticReportFiles::Format::apport;
}

bool DiagnosticReportSampler::checkDirectory(size_t index, int64_t now) {
  Watched& watched = state_.watched[index];
  DiagnosticReportStatistics& statistics = state_.statistics;
  // Counted on every call, whether or not the folder gets listed.
  increment(statistics.directoryStats);
  const std::optional<platform::FolderStatus> status = platform::folderStatus(watched.path);
  if (!status) {
    // A folder that cannot be stat'ed does not answer; missing tells apart one that does not exist
    // at all.
    watched.readable = false;
    watched.missing = platform::nothingAt(watched.path);
    return false;
  }
  watched.missing = false;
  const auto device = static_cast<int32_t>(status->device);
  // An unchanged folder answers without a listing, keeping its previous digests and queuing
  // nothing; listAgain forces a listing when the last one may have missed a change inside one
  // stamp tick.
  if (watched.seen && watched.readable && !watched.listAgain && status->modifiedSeconds == watched.modifiedSeconds &&
      status->modifiedNanoseconds == watched.modifiedNanoseconds && device == watched.device &&
      status->inode == watched.inode) {
    return true;
  }

  // Only names that may be reports are remembered, by their digests, and a
  // new one is judged by its entry as it is met: nothing of the listing grows
  // with what the folder holds but those digests and the user's and the
  // system's new files.
  std::vector<uint64_t> seen;
  std::vector<Pending> added;
  // The first of other users' new files by name: the one line for them all names it.
  std::optional<std::pair<std::string, ReportFileOwners::Refusal>> firstOthers;
  int64_t listed = 0;
  const bool opened = platform::visitFileNames(watched.path, [&](std::string_view name) {
    ++listed;
    const std::optional<DiagnosticReportFiles::Format> format = DiagnosticReportFiles::nameFormat(name);
    if (!format || !reads(*format)) {
      return;
    }
    const uint64_t digest = nameDigest(name, digestKey_);
    // The digest is kept before the entry is checked, so a name that vanished or is not a regular
    // file is not judged again while it stays listed.
    seen.push_back(digest);
    // On a first listing nothing is queued; a name seen last time is not judged again, and the
    // binary search needs seen sorted as it is below.
    if (!watched.seen || std::binary_search(watched.seen->begin(), watched.seen->end(), digest)) {
      return;
    }
    const std::string path = watched.path + "/" + std::string(name);
    const std::optional<platform::EntryStatus> entry = platform::entryStatus(path);
    if (!entry || !entry->regularFile) {
      return;  // vanished, or never readable as a report
    }
    // nameInfo gives a value here, since nameFormat did for the same name.
    const std::optional<DiagnosticReportKind> kind = DiagnosticReportFiles::nameInfo(name)->kind;
    if (auto refused = ReportFileOwners::refusal(name, *format, entry->owner, kind, owners_)) {
      if (!refused->anotherUser) {
        tellRefusal(path, *refused);
      } else if (!firstOthers || name < firstOthers->first) {
        firstOthers.emplace(std::string(name), std::move(*refused));
      }
      return;
    }
    // now, not the file's own time, starts this file's retry window.
    added.push_back(Pending{index, std::string(name), digest, now});
  });
  // A failed listing leaves the stamp and seen set as they were, and readable false makes the next
  // poll list again.
  if (!opened) {
    watched.readable = false;
    return false;
  }
  // Taken from the wall clock after the listing, as mayChangeUnseen expects.
  watched.listAgain = mayChangeUnseen(*status, platform::wallClockNanoseconds());
  increment(statistics.directoryListings);
  increment(statistics.entriesListed, listed);
  watched.readable = true;
  watched.modifiedSeconds = status->modifiedSeconds;
  watched.modifiedNanoseconds = status->modifiedNanoseconds;
  watched.device = device;
  watched.inode = status->inode;
  if (!watched.seen) {
    // On a first listing every entry listed, report or not, counts as backlog.
    increment(statistics.backlogIgnored, listed);
  }
  std::sort(seen.begin(), seen.end());
  seen.shrink_to_fit();
  watched.seen = std::move(seen);

  if (firstOthers) {
    tellRefusal(watched.path + "/" + firstOthers->first, firstOthers->second);
  }
  // Files of one listing enter the queue in name order.
  std::sort(added.begin(), added.end(), [](const Pending& a, const Pending& b) { return a.name < b.name; });
  for (Pending& pending : added) {
    enqueue(std::move(pending));
  }
  return true;
}

void DiagnosticReportSampler::tellOnce(Matter matter, const std::string& line) {
  // insert tells whether the matter is new, so each matter is told at most once per sampler.
  if (state_.told.insert(matter).second) {
    platform::noticeOnce(line);
  }
}

void DiagnosticReportSampler::tellRefusal(const std::string& path, const ReportFileOwners::Refusal& refusal) {
  const std::string line = platform::noticePath(path) + ": " + refusal.words;
  // Another user's refusal joins one shared notice; any other goes out as its own line.
  if (refusal.anotherUser) {
    tellOnce(Matter::anotherUsersReportFile, line + " (told once for all other users' report files)");
  } else {
    platform::noticeOnce(line);
  }
}

void DiagnosticReportSampler::enqueue(Pending pending) {
  // At capacity the oldest pending file is dropped before the new one goes in, so the queue never
  // exceeds maxPendingFiles_.
  if (state_.pending.size() >= maxPendingFiles_) {
    tellOnce(Matter::queueFull, platform::noticePath(state_.watched[pending.directory].path) +
                                    ": more new report files came than the " + std::to_string(maxPendingFiles_) +
                                    " the collector keeps waiting to be read; the oldest were dropped unread (told "
                                    "once)");
    increment(state_.statistics.skipped);
    state_.pending.pop_front();
  }
  state_.pending.push_back(std::move(pending));
}

std::vector<DiagnosticReport> DiagnosticReportSampler::readPending(int64_t now, const TimeZone& zone) {
  DiagnosticReportStatistics& statistics = state_.statistics;
  std::vector<DiagnosticReport> reports;
  int64_t read = 0;
  std::deque<Pending> kept;
  for (Pending& pending : state_.pending) {
    // Files past the read budget keep their order for the next poll; the budget counts attempted
    // reads, not reports.
    if (read >= maxHeaderReadsPerPoll_) {
      kept.push_back(std::move(pending));
      continue;
    }
    const Watched& folder = state_.watched[pending.directory];
    // A name missing from its folder's latest seen set is dropped unread; a folder not relisted
    // keeps its old set, so the name stays.
    if (!folder.seen || !std::binary_search(folder.seen->begin(), folder.seen->end(), pending.digest)) {
      continue;  // vanished
    }
    const std::optional<DiagnosticReportFiles::NameInfo> info = DiagnosticReportFiles::nameInfo(pending.name);
    if (!info) {
      continue;  // only report names are queued
    }
    increment(statistics.headersRead);
    const std::string path = folder.path + "/" + pending.name;
    // The owner is taken again from the open file before any of it is read:
    // the entry may have been replaced since it was queued.
    const auto refusal = [&](uint32_t owner, std::optional<DiagnosticReportKind> kind) {
      return ReportFileOwners::refusal(pending.name, info->format, owner, kind, owners_);
    };
    // Panic files are opened for their owner and time only; their content is not wanted.
    const bool wantContents = info->format != DiagnosticReportFiles::Format::panic;
    // The callback decides from the open file's owner whether any content is read, so a refused
    // owner's bytes are never read.
    const std::optional<platform::FileHeader> header = platform::readFileHeader(
        path, [&](uint32_t owner) { return wantContents && !refusal(owner, info->kind); },
        DiagnosticReportFiles::headerBytes);
    ++read;
    // A file that could not be opened leaves the queue and is not retried.
    if (!header) {
      continue;
    }
    DiagnosticReportFiles::Parsed parsed = DiagnosticReportFiles::Parsed::ignored();
    // The owner is checked again with the name's kind, then once more with the kind the header
    // gave, since an IPS name may carry none.
    std::optional<ReportFileOwners::Refusal> refused = refusal(header->owner, info->kind);
    if (!refused) {
      parsed = DiagnosticReportFiles::parse(pending.name, header->bytes, header->fileTime, zone);
      refused = parsed.report ? refusal(header->owner, parsed.report->kind) : std::nullopt;
    }
    if (refused) {
      tellRefusal(path, *refused);
      increment(statistics.ignored);
      continue;
    }
    switch (parsed.outcome) {
      case DiagnosticReportFiles::Parsed::Outcome::report:
        reports.push_back(std::move(*parsed.report));
        break;
      case DiagnosticReportFiles::Parsed::Outcome::ignored:
        increment(statistics.ignored);
        break;
      case DiagnosticReportFiles::Parsed::Outcome::incomplete: {
        // The difference of two signed values, taken without overflow.
        const bool expired = now > pending.firstSeen &&
                             static_cast<uint64_t>(now) - static_cast<uint64_t>(pending.firstSeen) >
                                 static_cast<uint64_t>(retryWindowSeconds);
        // Example: first seen at 400 and polled at 1000, 600 seconds have passed, and the file is
        // given up once that exceeds retryWindowSeconds; a clock that moved back never expires it.
        if (expired) {
          increment(statistics.ignored);
        } else {
          kept.push_back(std::move(pending));
        }
        break;
      }
    }
  }
  // Only kept files survive; read, vanished, refused, unopened and expired ones leave the queue.
  state_.pending = std::move(kept);
  // Counted here even when poll carries these reports on to a later poll.
  increment(statistics.reportsFound, static_cast<int64_t>(reports.size()));
  return reports;
}
