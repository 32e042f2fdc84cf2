#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/InstanceLock.h"

// One Quillmere app per user, decided at launch before anything listens:
// the launch that takes the instance lock is the app; any other hands its
// links to the app that holds the lock (LinkHandOff) and ends.
namespace SingleApp {

enum class Outcome {
  // This launch is the app (it holds the lock, or no lock can be had and no
  // app answers).
  app,
  // The running app took the links: this launch ends.
  handedOver,
  // An app holds the lock but did not answer in time.
  notAnswered,
  // The running app shows another database than the one this launch asks
  // for: nothing was handed over.
  otherDatabase,
  // The running app did not say which database it shows: nothing was
  // handed over.
  databaseUntold,
  // The socket's folder is gone (the app that made it removed it as it
  // quit): the place is to be chosen, and the folder made, again.
  folderGone,
};

// What became of the launch, and the database the running app names.
struct Claim {
  Outcome outcome = Outcome::app;
  std::string runningDatabase;

  friend bool operator==(const Claim&, const Claim&) = default;
};

// Takes the lock beside `socketPath` into `lock`, or hands `links` to the app
// listening at `socketPath`; with `database` (the launch's --db) only when
// that app shows the same database. An app that holds the lock but does not
// listen yet (it is starting, or ending) is asked again every 50 ms for up
// to `waitMilliseconds`, and the lock is tried again each time, so a launch
// right after the app ended becomes the app.
Claim claim(const std::string& socketPath, const std::vector<std::string>& links,
            const std::optional<std::string>& database, std::optional<InstanceLock>& lock, int waitMilliseconds);

}  // namespace SingleApp
