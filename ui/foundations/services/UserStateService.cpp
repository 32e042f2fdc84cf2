/*
 * Runs each user-state operation as a StoreService::read on the runner: each lambda handed over
 * holds its own copies of the paths and arguments, so the work on the runner reads no member of
 * the service. The three reads open the store with openExisting and turn a null store, meaning no
 * database yet, into an empty answer, so reading never creates a file; only writeStatus uses
 * openOrCreate. Whatever the store throws inside a lambda is left to StoreService::read to deliver
 * to the reply.
 */
#include "ui/foundations/services/UserStateService.h"

#include "core/findings/UserStateStore.h"
#include "ui/foundations/services/StoreService.h"

// Each operation's store is closed when its pointer goes out of scope, on
// success and on error alike.

UserStateService::UserStateService(std::string path, std::string author, std::shared_ptr<BackgroundRunner> runner,
                                   std::string databasePath)
    : path_(std::move(path)),
      author_(std::move(author)),
      runner_(std::move(runner)),
      databasePath_(std::move(databasePath)) {}

void UserStateService::readRecords(std::vector<FindingReference> findings, Reply<Records> reply) {
  StoreService::read<Records>(
      *runner_, "user-state records",
      [path = path_, databasePath = databasePath_, findings = std::move(findings)] {
        const std::unique_ptr<UserStateStore> store = UserStateStore::openExisting(path, databasePath);
        // userRecords answers only for the findings passed in; an empty map stands for no
        // database.
        return store ? store->userRecords(findings) : Records{};
      },
      std::move(reply));
}

void UserStateService::readAdoptedIDs(std::vector<FindingReference> findings, Reply<AdoptedIDs> reply) {
  StoreService::read<AdoptedIDs>(
      *runner_, "user-state ids",
      [path = path_, databasePath = databasePath_, findings = std::move(findings)] {
        const std::unique_ptr<UserStateStore> store = UserStateStore::openExisting(path, databasePath);
        // Without a database the answer is an empty map, so no finding takes another id.
        return store ? store->adoptedIDs(findings) : AdoptedIDs{};
      },
      std::move(reply));
}

void UserStateService::readRecord(std::string findingID, FindingReference reference, int64_t limit,
                                  Reply<FindingUserRecord> reply) {
  StoreService::read<FindingUserRecord>(
      *runner_, "user-state detail",
      [path = path_, databasePath = databasePath_, findingID = std::move(findingID), reference = std::move(reference),
       limit] {
        const std::unique_ptr<UserStateStore> store = UserStateStore::openExisting(path, databasePath);
        // Without a database the reply is FindingUserRecord::empty(), not an error.
        return store ? store->userRecord(findingID, reference, limit) : FindingUserRecord::empty();
      },
      std::move(reply));
}

void UserStateService::writeStatus(FindingStatus status, FindingReference reference, int64_t at,
                                   Reply<std::monostate> reply) {
  // The write goes through the same read path; std::monostate is the reply's value because only
  // success or the error matters.
  StoreService::read<std::monostate>(
      *runner_, "user-state write",
      [path = path_, author = author_, status, reference = std::move(reference), at] {
        const std::unique_ptr<UserStateStore> store = UserStateStore::openOrCreate(path);
        // source is the class's constant "app", recorded with the author copied when the operation
        // was queued.
        store->setStatus(status, reference, at, author, source);
        return std::monostate{};
      },
      std::move(reply));
}
