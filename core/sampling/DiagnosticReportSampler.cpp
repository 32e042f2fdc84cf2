#include "core/sampling/DiagnosticReportSampler.h"

#include <algorithm>
#include <iterator>

#include "base/Numeric.h"
#include "base/UnicodeText.h"
#include "core/sampling/ApportReports.h"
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
  constexpr int64_t limit = 9'000'000'000;
  return std::clamp(seconds, -limit, limit) * nanosecondsPerSecond + nanoseconds;
}

// Whether a folder stamped `modified` may still change within the same clock
// tick after a listing that ended at `listedAt`, so that the change would not
// move its time.
bool mayChangeUnseen(const platform::FolderStatus& status, int64_t listedAt) {
  int64_t tick = platform::fileTimeTickNanoseconds();
  if (status.modifiedNanoseconds == 0) {
    // File systems that keep whole seconds stamp a whole second alike.
    tick = std::max(tick, nanosecondsPerSecond);
  }
  return nanosecondsOf(status.modifiedSeconds, status.modifiedNanoseconds) > listedAt - tick;
}

void increment(int64_t& counter, int64_t by = 1) { counter = Numeric::saturatingAdd(counter, by); }

bool isApport(const std::optional<DiagnosticReportFiles::NameInfo>& info) {
  return info && info->format == DiagnosticReportFiles::Format::apport;
}


}  // namespace

std::vector<std::string> DiagnosticReportSampler::defaultDirectories() { return {std::string(reportFolder)}; }

DiagnosticReportSampler::DiagnosticReportSampler(std::vector<std::string> directories, int64_t maxHeaderReadsPerPoll,
                                                 size_t maxPendingFiles,
                                                 std::unique_ptr<platform::JournalFollower> journal,
                                                 CrashOwners owners)
    : directories_(std::move(directories)),
      maxHeaderReadsPerPoll_(std::max<int64_t>(1, maxHeaderReadsPerPoll)),
      maxPendingFiles_(std::max<size_t>(1, maxPendingFiles)),
      journal_(std::move(journal)),
      owners_(owners) {
  for (const std::string& path : directories_) {
    Watched watched;
    watched.path = path;
    state_.watched.push_back(std::move(watched));
  }
}

std::optional<std::vector<DiagnosticReport>> DiagnosticReportSampler::poll(int64_t now, const TimeZone& zone) {
  const std::lock_guard lock(mutex_);
  bool anyAnswered = false;
  for (size_t index = 0; index < state_.watched.size(); ++index) {
    anyAnswered = checkDirectory(index, now) || anyAnswered;
  }
  std::vector<DiagnosticReport> reports = readPending(now, zone);
  if (auto journalReports = readJournal()) {
    anyAnswered = true;
    increment(state_.statistics.reportsFound, static_cast<int64_t>(journalReports->size()));
    std::move(journalReports->begin(), journalReports->end(), std::back_inserter(reports));
  }
  increment(state_.statistics.polls);
  if (!anyAnswered) {
    // Reports counted as found are not lost: the next list carries them.
    std::move(reports.begin(), reports.end(), std::back_inserter(state_.carried));
    return std::nullopt;
  }
  if (state_.carried.empty()) {
    return reports;
  }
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
    if (!watched.readable) {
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
  return state_.journalReadable || std::any_of(state_.watched.begin(), state_.watched.end(),
                                               [](const Watched& watched) { return watched.readable; });
}

std::optional<std::vector<DiagnosticReport>> DiagnosticReportSampler::readJournal() {
  if (!journal_) {
    return std::nullopt;
  }
  const auto entries = journal_->read(static_cast<size_t>(maxHeaderReadsPerPoll_));
  state_.journalReadable = entries.has_value();
  if (!entries) {
    return std::nullopt;
  }
  std::vector<DiagnosticReport> reports;
  if (entries->empty()) {
    return reports;
  }
  // Looked up at each read with entries: the account may come with a later install.
  std::optional<uint32_t> oomdUser;
  if (const auto account = platform::accountNamed(std::string(JournalReports::oomdAccount))) {
    oomdUser = account->uid;
  }
  for (const platform::JournalEntry& entry : *entries) {
    if (auto report = JournalReports::reportOf(entry, oomdUser, owners_)) {
      reports.push_back(std::move(*report));
    } else if (const auto user = JournalReports::anotherUsersCoreDump(entry, owners_)) {
      tellOnce(Matter::anotherUsersCoreDump, "the journal holds a core dump of a process of uid " +
                                                 std::to_string(*user) + ", another user; " + owners_.ruleWords() +
                                                 " (told once for all other users' core dumps)");
    }
  }
  return reports;
}

bool DiagnosticReportSampler::checkDirectory(size_t index, int64_t now) {
  Watched& watched = state_.watched[index];
  DiagnosticReportStatistics& statistics = state_.statistics;
  increment(statistics.directoryStats);
  const std::optional<platform::FolderStatus> status = platform::folderStatus(watched.path);
  if (!status) {
    watched.readable = false;
    return false;
  }
  const auto device = static_cast<int32_t>(status->device);
  if (watched.listing && watched.readable && !watched.listAgain && status->modifiedSeconds == watched.modifiedSeconds &&
      status->modifiedNanoseconds == watched.modifiedNanoseconds && device == watched.device &&
      status->inode == watched.inode) {
    return true;
  }
  const std::optional<std::vector<std::string>> names = platform::listFileNames(watched.path);
  if (!names) {
    watched.readable = false;
    return false;
  }
  watched.listAgain = mayChangeUnseen(*status, platform::wallClockNanoseconds());
  std::unordered_set<std::string> listing;
  listing.reserve(names->size());
  for (const std::string& name : *names) {
    listing.insert(UnicodeText::replacingInvalidUtf8(name));
  }
  const auto listed = static_cast<int64_t>(listing.size());
  increment(statistics.directoryListings);
  increment(statistics.entriesListed, listed);
  watched.readable = true;
  watched.modifiedSeconds = status->modifiedSeconds;
  watched.modifiedNanoseconds = status->modifiedNanoseconds;
  watched.device = device;
  watched.inode = status->inode;

  if (!watched.listing) {
    increment(statistics.backlogIgnored, listed);
  } else {
    std::vector<std::string> added;
    for (const std::string& name : listing) {
      if (!watched.listing->contains(name)) {
        added.push_back(name);
      }
    }
    std::sort(added.begin(), added.end());
    for (std::string& name : added) {
      enqueueCandidate(Pending{index, std::move(name), now});
    }
  }
  watched.listing = std::move(listing);
  return true;
}

void DiagnosticReportSampler::tellOnce(Matter matter, const std::string& line) {
  if (state_.told.insert(matter).second) {
    platform::noticeOnce(line);
  }
}

void DiagnosticReportSampler::tellRefusal(const std::string& path, const ApportReports::Refusal& refusal) {
  const std::string line = platform::noticePath(path) + ": " + refusal.words;
  if (refusal.anotherUser) {
    tellOnce(Matter::anotherUsersCrashFile, line + " (told once for all other users' crash files)");
  } else {
    platform::noticeOnce(line);
  }
}

void DiagnosticReportSampler::enqueueCandidate(Pending pending) {
  const auto info = DiagnosticReportFiles::nameInfo(pending.name);
  if (!info) {
    return;
  }
  const std::string path = state_.watched[pending.directory].path + "/" + pending.name;
  const std::optional<platform::EntryStatus> entry = platform::entryStatus(path);
  if (!entry || !entry->regularFile) {
    return;  // vanished, or never readable as a report
  }
  if (isApport(info)) {
    if (const auto refused = ApportReports::refusal(pending.name, entry->owner, std::nullopt, owners_)) {
      tellRefusal(path, *refused);
      return;
    }
  }
  enqueue(std::move(pending), !owners_.counts(entry->owner));
}

void DiagnosticReportSampler::enqueue(Pending pending, bool othersFile) {
  if (state_.pending.size() + state_.othersPending.size() >= maxPendingFiles_) {
    tellOnce(Matter::queueFull, platform::noticePath(state_.watched[pending.directory].path) +
                                    ": more new report files came than the " + std::to_string(maxPendingFiles_) +
                                    " the collector keeps waiting to be read; files were dropped unread, other "
                                    "users' first, then the oldest (told once)");
    increment(state_.statistics.skipped);
    if (!state_.othersPending.empty()) {
      state_.othersPending.pop_front();
    } else if (othersFile) {
      return;
    } else {
      state_.pending.pop_front();
    }
  }
  (othersFile ? state_.othersPending : state_.pending).push_back(std::move(pending));
}

std::vector<DiagnosticReport> DiagnosticReportSampler::readPending(int64_t now, const TimeZone& zone) {
  std::vector<DiagnosticReport> reports;
  int64_t read = 0;
  readQueue(state_.pending, now, zone, read, reports);
  readQueue(state_.othersPending, now, zone, read, reports);
  increment(state_.statistics.reportsFound, static_cast<int64_t>(reports.size()));
  return reports;
}

void DiagnosticReportSampler::readQueue(std::deque<Pending>& queue, int64_t now, const TimeZone& zone, int64_t& read,
                                        std::vector<DiagnosticReport>& reports) {
  DiagnosticReportStatistics& statistics = state_.statistics;
  std::deque<Pending> kept;
  for (Pending& pending : queue) {
    if (read >= maxHeaderReadsPerPoll_) {
      kept.push_back(std::move(pending));
      continue;
    }
    const Watched& folder = state_.watched[pending.directory];
    if (!folder.listing || !folder.listing->contains(pending.name)) {
      continue;  // vanished
    }
    increment(statistics.headersRead);
    const std::string path = folder.path + "/" + pending.name;
    const auto info = DiagnosticReportFiles::nameInfo(pending.name);
    const bool wantContents = !info || info->format != DiagnosticReportFiles::Format::panic;
    // The owner is taken again from the open file before any of it is read:
    // the entry may have been replaced since it was queued.
    const auto refusal = [&](uint32_t owner, std::optional<DiagnosticReportKind> kind) {
      return isApport(info) ? ApportReports::refusal(pending.name, owner, kind, owners_) : std::nullopt;
    };
    const std::optional<platform::FileHeader> header = platform::readFileHeader(
        path, [&](uint32_t owner) { return wantContents && !refusal(owner, std::nullopt); },
        DiagnosticReportFiles::headerBytes);
    ++read;
    if (!header) {
      continue;
    }
    DiagnosticReportFiles::Parsed parsed = DiagnosticReportFiles::Parsed::ignored();
    std::optional<ApportReports::Refusal> refused = refusal(header->owner, std::nullopt);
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
        if (expired) {
          increment(statistics.ignored);
        } else {
          kept.push_back(std::move(pending));
        }
        break;
      }
    }
  }
  queue = std::move(kept);
}
