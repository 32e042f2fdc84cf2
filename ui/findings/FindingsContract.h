#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingsReport.h"
#include "ui/services/AsyncTask.h"
#include "ui/services/DatabaseStatus.h"

class QObject;

// What the app model asks of the Findings section's model (FindingsModel),
// which also serves the recent findings of the popover and the menu bar.
// Main thread only.
class FindingsContract {
 public:
  FindingsContract() = default;
  FindingsContract(const FindingsContract&) = delete;
  FindingsContract& operator=(const FindingsContract&) = delete;
  virtual ~FindingsContract() = default;

  // Reruns the rules when the status has samples and a newest sample other
  // than the last run's, else reloads the user states. `done` runs on the
  // main thread when the refresh is over, unless the model went away
  // meanwhile. Never fails: a failure stays in the model.
  virtual void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done) = 0;

  // At most three findings whose user status is open or not set: ongoing
  // ones first, then those that ended within the last day.
  virtual std::vector<Finding> recentRows() const = 0;

  // The report of the last successful rules run over the last seven days.
  virtual const std::optional<FindingsReport>& report() const = 0;
  // The effective user state of each finding of the report, by id.
  virtual const std::map<std::string, FindingState>& states() const = 0;

  // Calls `changed` after each change of the report or the user states, on
  // the main thread while `context` lives.
  virtual void observe(QObject* context, std::function<void()> changed) = 0;

  // Selects the finding now when findings are loaded, else after the next load.
  virtual void openFinding(const std::string& id) = 0;

  // The prompt for a coding agent about one finding, or about the first open
  // findings without an id.
  virtual std::string agentPrompt(const std::optional<std::string>& findingID) const = 0;

  // `co_await model.refreshing(status)`: the same refresh in a coroutine.
  auto refreshing(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refresh(status, std::move(done)); });
  }
};
