#include "platform/JournalEntries.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view coredumpMessageID = "fc2e22bc6ee647b6b90729ab34a250b1";

constexpr std::array<const char*, 10> fieldNames{
    "MESSAGE_ID", "MESSAGE", "COREDUMP_COMM", "COREDUMP_EXE", "COREDUMP_TIMESTAMP", "COREDUMP_UID",
    // Set by the journal itself, about the sender.
    "_TRANSPORT", "_COMM", "_SYSTEMD_UNIT", "_UID"};

// Over sd-journal; the handle is made by `open` at the first read, so that a
// journal that appears later is still found.
class SdJournalFollower final : public JournalFollower {
 public:
  explicit SdJournalFollower(std::function<int(sd_journal**)> open) : open_(std::move(open)) {}
  ~SdJournalFollower() override {
    if (journal_ != nullptr) {
      sd_journal_close(journal_);
    }
  }
  SdJournalFollower(const SdJournalFollower&) = delete;
  SdJournalFollower& operator=(const SdJournalFollower&) = delete;

  bool read(size_t limit, size_t maxEntries, const Visitor& visit) override {
    if (journal_ == nullptr && !openJournal()) {
      return false;
    }
    // New and rotated files become visible.
    sd_journal_process(journal_);
    // Not one journal file could be opened: nothing to read here.
    uint64_t bytes = 0;
    if (sd_journal_get_usage(journal_, &bytes) < 0 || bytes == 0) {
      return false;
    }
    if (!baselineMade_) {
      makeBaseline();
      return true;
    }
    visitAfterPosition(limit, maxEntries, visit);
    return true;
  }

 private:
  bool openJournal() {
    sd_journal* journal = nullptr;
    if (open_(&journal) < 0 || journal == nullptr) {
      return false;
    }
    journal_ = journal;
    // Core dumps, the kernel's messages and systemd-oomd's, nothing else;
    // each by the fields the journal sets itself, which no sender can: the
    // process name (cut by the kernel to 15 characters), the unit, the transport.
    const std::string coredump = "MESSAGE_ID=" + std::string(coredumpMessageID);
    sd_journal_add_match(journal_, coredump.data(), coredump.size());
    sd_journal_add_match(journal_, "_COMM=systemd-coredum", 0);
    sd_journal_add_disjunction(journal_);
    sd_journal_add_match(journal_, "_TRANSPORT=kernel", 0);
    sd_journal_add_disjunction(journal_);
    sd_journal_add_match(journal_, "_SYSTEMD_UNIT=systemd-oomd.service", 0);
    sd_journal_add_match(journal_, "_COMM=systemd-oomd", 0);
    // Watches for new files, so that sd_journal_process finds them.
    sd_journal_get_fd(journal_);
    return true;
  }

  // Leaves the handle on the newest entry there is, from where every later
  // read goes on.
  void makeBaseline() {
    baselineMade_ = true;
    sd_journal_seek_tail(journal_);
    if (sd_journal_previous(journal_) <= 0) {
      // Nothing there yet: whatever comes from now on is new.
      sd_journal_seek_realtime_usec(journal_, wallClockMicroseconds());
    }
  }

  // Goes on from the entry last handed out, never seeking back to it: the
  // handle keeps a place in each file and orders the files' entries among
  // themselves, also where files of different writers (each numbering its
  // own entries) interleave, hold entries of one instant, or hold the same
  // entry twice. A place sought again from a cursor is exact only in the
  // file the cursor names; in the others it lands on the first entry of the
  // same time, which may have been handed out already.
  void visitAfterPosition(size_t limit, size_t maxEntries, const Visitor& visit) {
    size_t counted = 0;
    size_t handed = 0;
    while (counted < limit && handed < maxEntries && sd_journal_next(journal_) > 0) {
      ++handed;
      if (visit(currentEntry())) {
        ++counted;
      }
    }
  }

  JournalEntry currentEntry() {
    JournalEntry entry;
    uint64_t realtime = 0;
    if (sd_journal_get_realtime_usec(journal_, &realtime) >= 0) {
      entry.realtimeMicroseconds = static_cast<int64_t>(std::min<uint64_t>(realtime, static_cast<uint64_t>(INT64_MAX)));
    }
    for (const char* name : fieldNames) {
      const void* data = nullptr;
      size_t length = 0;
      if (sd_journal_get_data(journal_, name, &data, &length) >= 0) {
        const std::string_view field(static_cast<const char*>(data), length);
        const size_t equals = field.find('=');
        if (equals != std::string_view::npos) {
          entry.fields.emplace(name, std::string(field.substr(equals + 1)));
        }
      }
    }
    return entry;
  }

  static uint64_t wallClockMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
  }

  std::function<int(sd_journal**)> open_;
  sd_journal* journal_ = nullptr;
  bool baselineMade_ = false;
};

}  // namespace

std::unique_ptr<JournalFollower> localJournal() {
  return std::make_unique<SdJournalFollower>(
      [](sd_journal** journal) { return sd_journal_open(journal, SD_JOURNAL_LOCAL_ONLY); });
}

std::unique_ptr<JournalFollower> journalInFolder(const std::string& folder) {
  return std::make_unique<SdJournalFollower>(
      [folder](sd_journal** journal) { return sd_journal_open_directory(journal, folder.c_str(), 0); });
}

std::unique_ptr<JournalFollower> journalFiles(const std::vector<std::string>& files) {
  return std::make_unique<SdJournalFollower>([files](sd_journal** journal) {
    std::vector<const char*> paths;
    for (const std::string& file : files) {
      paths.push_back(file.c_str());
    }
    paths.push_back(nullptr);
    return sd_journal_open_files(journal, paths.data(), 0);
  });
}

}  // namespace platform
