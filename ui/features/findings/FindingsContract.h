#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "base/TimeZone.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingStatus.h"
#include "core/findings/FindingsReport.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/findings/FindingsScreenPresentation.h"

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

  // Shows the finding a link names: no finding is selected until the
  // report holds it and the statuses and notes read after the link are in
  // (requestedID meanwhile); then it is selected, or, when the report does
  // not hold it, none is and it becomes missingRequestedID.
  virtual void openFinding(const std::string& id) = 0;

  // The prompt for a coding agent about one finding, or about the first open
  // findings without an id; `toolPath` as AgentPrompt::text takes it.
  virtual std::string agentPrompt(const std::optional<std::string>& findingID,
                                  const std::optional<std::string>& toolPath) const = 0;

  // What the Findings section shows and sets.
  // The last rules run's failure.
  virtual const std::optional<std::string>& error() const = 0;
  virtual const std::optional<std::string>& selectedID() const = 0;
  // Ignored while a linked finding waits (requestedID): nothing stands in
  // for the linked finding, neither the list's first finding nor a pick.
  virtual void setSelectedID(std::optional<std::string> id) = 0;
  // Why the statuses and notes cannot be read; none after a good read.
  virtual const std::optional<std::string>& userStateError() const = 0;
  // Why the last status change could not be saved; none after a good write
  // or a later good read of the statuses.
  virtual const std::optional<std::string>& statusSaveError() const = 0;
  virtual bool isSavingStatus() const = 0;
  // An id asked for that the report does not hold.
  virtual const std::optional<std::string>& missingRequestedID() const = 0;
  // An id a link asked for that waits to be shown (openFinding).
  virtual const std::optional<std::string>& requestedID() const = 0;
  // Records a finding's user status, then reloads the statuses; `done` as
  // for `refresh`.
  virtual void setStatus(FindingStatus status, const std::string& findingID, std::function<void()> done = nullptr) = 0;
  // The section's notice for the database status of the moment;
  // `settingsStarts` as for StateMessages::database.
  virtual std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status,
                                              bool settingsStarts) const = 0;
  // The list of the report; before the first report, the chips count nothing.
  virtual FindingsListContent listContent(const FindingsFilter& filter, Date now, const TimeZone& timeZone) const = 0;
  // The selected finding's detail; none without a selection.
  virtual std::optional<FindingDetailContent> detailContent(Date now, const TimeZone& timeZone) const = 0;
  // Calls `changed` after each change of what the section shows, on the main
  // thread while `context` lives.
  virtual void observeSection(QObject* context, std::function<void()> changed) = 0;

  // `co_await model.refreshing(status)`: the same refresh in a coroutine.
  auto refreshing(const std::optional<DatabaseStatus>& status) {
    return awaitDone([this, status](std::function<void()> done) { refresh(status, std::move(done)); });
  }
};
