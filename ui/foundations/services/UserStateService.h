#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"
#include "desktop/BackgroundRunner.h"
#include "ui/foundations/environment/ReadResult.h"

// The app's way into the user-state database, where the user's statuses and
// notes on findings live. Three reads and one write, each run like a read of
// the collector database (StoreService::read): on the background runner,
// timed into the debug log under its label, on a store of its own that is
// closed when the operation ends. Errors of the store reach the caller
// unchanged. Model tests answer the four with a subclass of their own.
class UserStateService {
 public:
  template <typename T>
  using Reply = ReadReply<T>;
  using Records = std::map<std::string, FindingUserRecord>;
  // A finding's id to the id it takes of the records stored (IdAdoption).
  using AdoptedIDs = std::map<std::string, std::string>;

  // What the app records as its own source of a status change.
  static constexpr std::string_view source = "app";

  // `author` is recorded with every status change this service writes;
  // `databasePath` is the collector database the notes go with (whose owner's
  // notes root reads, UserStateStore::openExisting).
  UserStateService(std::string path, std::string author,
                   std::shared_ptr<BackgroundRunner> runner = ThreadPoolRunner::shared(),
                   std::string databasePath = {});
  UserStateService(const UserStateService&) = delete;
  UserStateService& operator=(const UserStateService&) = delete;
  virtual ~UserStateService() = default;

  const std::string& path() const { return path_; }
  const std::string& author() const { return author_; }

  // "user-state records": the summary record of each finding that has user
  // state, by id. Without a database: none, and nothing is created.
  virtual void readRecords(std::vector<FindingReference> findings, Reply<Records> reply);
  // "user-state ids": the ids the findings take of the records left on the
  // same problem under another id (UserStateStore::adoptedIDs), by their
  // own id. Without a database: none, and nothing is created.
  virtual void readAdoptedIDs(std::vector<FindingReference> findings, Reply<AdoptedIDs> reply);
  // "user-state detail": one finding's full record with its newest `limit`
  // notes. Without a database: the empty record, and nothing is created.
  virtual void readRecord(std::string findingID, FindingReference reference, int64_t limit,
                          Reply<FindingUserRecord> reply);
  // "user-state write": records `status` at `at` (unix seconds) with this
  // service's author, source "app" and no note; creates the folder and the
  // database when they are missing.
  virtual void writeStatus(FindingStatus status, FindingReference reference, int64_t at, Reply<std::monostate> reply);

  // `co_await` forms of the four.
  auto records(std::vector<FindingReference> findings) {
    return awaitRead<Records>([this, findings = std::move(findings)](Reply<Records> done) mutable {
      readRecords(std::move(findings), std::move(done));
    });
  }
  auto adoptedIDs(std::vector<FindingReference> findings) {
    return awaitRead<AdoptedIDs>([this, findings = std::move(findings)](Reply<AdoptedIDs> done) mutable {
      readAdoptedIDs(std::move(findings), std::move(done));
    });
  }
  auto record(std::string findingID, FindingReference reference, int64_t limit) {
    return awaitRead<FindingUserRecord>([this, findingID = std::move(findingID), reference = std::move(reference),
                                         limit](Reply<FindingUserRecord> done) mutable {
      readRecord(std::move(findingID), std::move(reference), limit, std::move(done));
    });
  }
  auto setStatus(FindingStatus status, FindingReference reference, int64_t at) {
    return awaitRead<std::monostate>(
        [this, status, reference = std::move(reference), at](Reply<std::monostate> done) mutable {
          writeStatus(status, std::move(reference), at, std::move(done));
        });
  }

 private:
  std::string path_;
  std::string author_;
  std::shared_ptr<BackgroundRunner> runner_;
  std::string databasePath_;
};
