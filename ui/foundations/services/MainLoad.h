#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/foundations/environment/LoadGeneration.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/environment/ReadResult.h"
#include "ui/foundations/services/StoreMessages.h"

// The main kind of load of a history model (the report, findings and day
// timeline models): its generation, whether the newest load is still
// running, the newest finished load's failure, and the key of the data last
// loaded without an error. A load goes:
//
//   const int64_t token = load_.start();
//   ReadResult<UsageReport> report = co_await store->report(...);
//   if (!self || !load_.admits(token, report)) co_return;   // stale, or failed
//   ... apply the values ...
//   load_.succeed();
//
// A stale result touches nothing: the newer load settles `isLoading` and
// `error` when it ends. A current failure keeps the data loaded before, so
// the screen shows the last good result next to the error. Main thread only.
template <typename Key>
class MainLoad {
 public:
  MainLoad(std::function<void()> isLoadingChanged, std::function<void()> errorChanged)
      : isLoading_(std::move(isLoadingChanged), false), error_(std::move(errorChanged)) {}
  MainLoad(const MainLoad&) = delete;
  MainLoad& operator=(const MainLoad&) = delete;

  // True from the start of a load until the newest one has finished.
  bool isLoading() const { return isLoading_.get(); }
  // The user's sentence for the newest finished load's failure.
  const std::optional<std::string>& error() const { return error_.get(); }
  // The key of the data last loaded without an error.
  const std::optional<Key>& loadedKey() const { return loadedKey_; }

  // Starts a load: its token.
  int64_t start() {
    const int64_t token = generation_.next();
    isLoading_.set(true);
    return token;
  }

  // No load was started after the one holding `token`.
  bool isCurrent(int64_t token) const { return generation_.isCurrent(token); }

  // Whether the load holding `token` goes on with `result`: only a current
  // success does. A current failure ends the load with its error; a stale
  // result is dropped without a trace.
  template <typename T>
  bool admits(int64_t token, const ReadResult<T>& result) {
    if (!result.hasValue()) {
      failIfCurrent(token, result.error());
      return false;
    }
    return isCurrent(token);
  }

  // A read of the load holding `token` failed: the load ends with the error
  // unless a newer one overtook it.
  void failIfCurrent(int64_t token, const std::exception_ptr& error) {
    if (isCurrent(token)) {
      fail(error);
    }
  }

  // The current load failed: its error is shown and the load is over.
  void fail(const std::exception_ptr& error) {
    error_.set(StoreMessages::message(error));
    isLoading_.set(false);
  }
  // The current load applied its values and is over.
  void succeed() {
    clearError();
    finish();
  }
  // For a load that applies its values before its follow-up reads end.
  void clearError() { error_.set(std::nullopt); }
  void finish() { isLoading_.set(false); }

  // A refresh for `key` may skip its load.
  bool hasLoaded(const Key& key) const { return loadedKey_ == key; }
  void markLoaded(Key key) { loadedKey_ = std::move(key); }
  // A new choice: the next refresh loads whatever the key.
  void forgetLoadedKey() { loadedKey_.reset(); }

 private:
  LoadGeneration generation_;
  ObservedValue<bool> isLoading_;
  ObservedValue<std::optional<std::string>> error_;
  std::optional<Key> loadedKey_;
};

namespace RefreshKey {

// The newest sample time that a refresh keys its load on, 0 when the
// summary has none; none when there is nothing to load (no status yet, no
// summary, or no sample).
inline std::optional<int64_t> newestSample(const std::optional<DatabaseStatus>& status) {
  if (!status || !status->summary || status->summary->sampleCount <= 0) {
    return std::nullopt;
  }
  return status->summary->lastSampleAt.value_or(0);
}

}  // namespace RefreshKey
