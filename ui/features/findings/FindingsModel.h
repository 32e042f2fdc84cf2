#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

#include "ui/foundations/program/StateMessage.h"
#include "ui/foundations/agent/AgentDatabases.h"
#include "core/findings/Finding.h"
#include "core/findings/FindingState.h"
#include "core/findings/FindingStatus.h"
#include "core/findings/FindingUserRecord.h"
#include "core/findings/FindingsReport.h"
#include "desktop/AsyncTask.h"
#include "ui/foundations/environment/AppEnvironment.h"
#include "ui/foundations/services/DatabaseStatus.h"
#include "ui/features/findings/FindingChart.h"
#include "ui/features/findings/FindingsContract.h"
#include "ui/features/findings/FindingsPresentation.h"
#include "ui/features/findings/FindingsScreenPresentation.h"
#include "ui/foundations/environment/LoadGeneration.h"
#include "ui/foundations/services/MainLoad.h"
#include "ui/foundations/services/RunningLoad.h"
#include "ui/foundations/environment/ObservedValue.h"
#include "ui/foundations/services/StoreReads.h"
#include "ui/foundations/services/Task.h"
#include "ui/foundations/services/UserStateService.h"

// The model behind the Findings section, the popover's findings and the
// menu bar: runs the findings rules over the last seven days of recording,
// keeps each finding's status and notes from the user-state database, loads
// the selected finding's record and power chart, opens the finding a link
// asks for, and writes the statuses the user picks.
//
// Main thread only. Every property signals only when it really changes. The
// four kinds of load (rules, states, the selected record, the selected
// chart) each keep their own generation, so only the newest load of a kind
// applies its result; a failed load keeps the last good data. Without a
// user-state service every finding counts as open and nothing is written.
class FindingsModel final : public QObject, public FindingsContract {
  Q_OBJECT

 public:
  // The rules look this far back from now.
  static constexpr int64_t periodSeconds = 604800;
  // The newest notes the selected record holds.
  static constexpr int64_t noteLimit = 50;
  // The recent findings and the agent prompt's top findings.
  static constexpr int64_t recentLimit = 3;

  // `promptDatabases` are the databases that agent prompts name (the query
  // command lines name the collector database alone), none for the tool's
  // own. `userState` may be null.
  FindingsModel(std::shared_ptr<StoreReads> store, AppEnvironment environment,
                AgentDatabases promptDatabases, std::shared_ptr<UserStateService> userState,
                QObject* parent = nullptr);

  // The report of the last successful rules run; never cleared afterwards.
  const std::optional<FindingsReport>& report() const override { return report_.get(); }
  // The user's sentence for the newest rules run's failure.
  const std::optional<std::string>& error() const override { return rules_.error(); }
  bool isLoading() const { return rules_.isLoading(); }
  const std::optional<std::string>& selectedID() const override { return selectedID_.get(); }
  // The chart data last loaded for a selected finding; it may belong to an
  // earlier selection.
  const std::optional<FindingChartData>& selectedChart() const { return selectedChart_.get(); }
  // The effective user state of each finding of the report, by id.
  const std::map<std::string, FindingState>& states() const override { return states_.get(); }
  // The selected finding's status history and newest notes; none until read.
  const std::optional<FindingUserRecord>& selectedRecord() const { return selectedRecord_.get(); }
  // The process details read last for a selected finding: the report's
  // findings come without them. They may belong to an earlier selection.
  struct ProcessDetails {
    // The finding as the report gave it.
    Finding asked;
    // The same with its process details; none when they could not be read.
    std::optional<Finding> detailed;
    // Why they could not be read.
    std::optional<std::string> error;

    friend bool operator==(const ProcessDetails&, const ProcessDetails&) = default;
  };
  const std::optional<ProcessDetails>& selectedDetails() const { return selectedDetails_.get(); }
  // The selected finding's record could not be read, and none was read
  // before for it.
  bool isSelectedRecordUnreadable() const { return selectedRecordUnreadable_.get(); }
  const std::optional<std::string>& userStateError() const override { return userStateError_.get(); }
  const std::optional<std::string>& statusSaveError() const override { return statusSaveError_.get(); }
  bool isSavingStatus() const override { return isSavingStatus_.get(); }
  // A linked finding that is not among the findings of the last seven days.
  const std::optional<std::string>& missingRequestedID() const override { return missingRequestedID_.get(); }
  const std::optional<std::string>& requestedID() const override { return requestedID_.get(); }
  // The newest-sample time the rules last ran for without an error.
  const std::optional<int64_t>& loadedKey() const { return rules_.loadedKey(); }
  const AgentDatabases& promptDatabases() const { return promptDatabases_; }

  // Selects a finding (or none); a new selection loads its record and chart.
  // Ignored while a linked finding waits.
  void setSelectedID(std::optional<std::string> id) override;
  // The report's finding with the selected id; null when there is none.
  const Finding* selectedFinding() const;

  // Runs the rules when `status` has samples newer than those of the last
  // good run, else reloads the statuses and notes (the command-line tool may
  // have changed them). `done` runs on the main thread when it is over,
  // unless the model went away meanwhile. (`refreshing(status)` is the same
  // in a coroutine.)
  void refresh(const std::optional<DatabaseStatus>& status, std::function<void()> done = nullptr) override;

  // Selects the finding a link asks for once a report holds it and the
  // statuses and notes read after the link are in (the tool may have changed
  // them): at once the selection is cleared, and the states read again when
  // a report is there; else the first report's run reads them. One the
  // report does not hold leaves the selection clear.
  void openFinding(const std::string& id) override;

  // Records the status of a finding of the current report, then reloads the
  // statuses; an id the report does not hold is ignored. `done` as for
  // `refresh`.
  void setStatus(FindingStatus status, const std::string& findingID, std::function<void()> done = nullptr) override;
  auto settingStatus(FindingStatus status, const std::string& findingID) {
    return awaitDone([this, status, findingID](std::function<void()> done) {
      setStatus(status, findingID, std::move(done));
    });
  }

  // The finding's effective status; open without an entry.
  FindingStatus status(const Finding& finding) const;
  // The notice shown in place of, or above, the list.
  std::optional<StateMessage> message(const std::optional<DatabaseStatus>& status, bool settingsStarts) const override;
  // The finding's texts, with the selected record and process details when
  // it is the selected one. The selected finding's texts before its record
  // is read tell what is known of it from the states and that the rest is
  // being read (or cannot be); so do they while its process details are read,
  // or when they cannot be.
  FindingDetail detail(const Finding& finding) const;
  FindingsListContent listContent(const FindingsFilter& filter, Date now, const TimeZone& timeZone) const override;
  // The selected finding's page; none without a selected finding.
  std::optional<FindingDetailContent> detailContent(Date now, const TimeZone& timeZone) const override;
  // Up to three open findings that are ongoing or ended within the last day.
  std::vector<Finding> recentRows() const override;
  void observe(QObject* context, std::function<void()> changed) override;
  void observeSection(QObject* context, std::function<void()> changed) override;
  // The prompt for one finding, or for the first open findings.
  std::string agentPrompt(const std::optional<std::string>& findingID,
                          const std::optional<std::string>& toolPath) const override;

 signals:
  void reportChanged();
  void errorChanged();
  void isLoadingChanged();
  void selectedIDChanged();
  void selectedChartChanged();
  void statesChanged();
  void selectedRecordChanged();
  void selectedDetailsChanged();
  void selectedRecordUnreadableChanged();
  void userStateErrorChanged();
  void statusSaveErrorChanged();
  void isSavingStatusChanged();
  void missingRequestedIDChanged();
  void requestedIDChanged();

 private:
  // What a chart is read for: a finding and its period.
  struct ChartKey {
    std::string findingID;
    int64_t start = 0;
    int64_t end = 0;
    bool ongoing = false;

    friend bool operator==(const ChartKey&, const ChartKey&) = default;
  };

  // Runs `task` on its own, then `done` (when given) unless the model went
  // away meanwhile.
  void runThenCall(Task task, std::function<void()> done);
  // A rules run that marks `key` loaded when its report is shown.
  Task rulesRefresh(int64_t key);
  // One rules run; `applied` is set when its report was applied.
  Task runRules(bool* applied);
  // Gives the report's findings the ids their statuses and notes were left
  // under (IdAdoption), so that the selection, a link and the open detail
  // follow a finding across the roll-up of the hour its problem began in.
  // The report belongs to the caller, which awaits this.
  Task adoptIDs(FindingsReport& report);
  // Reads the statuses and notes, then selects a linked finding that waits,
  // or else reads the selected record again.
  Task reloadStates();
  Task loadDetail();
  // Loads the selected finding's chart, or waits for the same chart's
  // running load; `done` (when given) runs when it ended.
  void loadChart(std::function<void()> done);
  Task readChart(ChartKey chart);
  Task writeStatus(FindingStatus status, std::string findingID);
  // Reads the selected finding's process details unless those read last
  // belong to it as it is now, or it gets none.
  Task loadProcessDetails();
  // Selects a finding (or none), whether a link waits or not.
  void select(std::optional<std::string> id);
  // Clears the record and loads the new selection's record, chart and
  // process details.
  void selectionChanged();
  // Takes its own copy: the id may be `requestedID_`, which it clears.
  void selectRequested(std::string id);
  const Finding* finding(const std::string& id) const;
  // The report's findings whose status is open, in report order.
  std::vector<Finding> openFindings() const;
  // The selected finding's chart is missing or was loaded for another
  // finding or period.
  bool chartIsOutdated(const Finding& finding) const;

  ObservedValue<std::optional<FindingsReport>> report_;
  MainLoad<int64_t> rules_;
  ObservedValue<std::optional<std::string>> selectedID_;
  ObservedValue<std::optional<FindingChartData>> selectedChart_;
  ObservedValue<std::map<std::string, FindingState>> states_;
  ObservedValue<std::optional<FindingUserRecord>> selectedRecord_;
  ObservedValue<std::optional<ProcessDetails>> selectedDetails_;
  ObservedValue<bool> selectedRecordUnreadable_;
  ObservedValue<std::optional<std::string>> userStateError_;
  ObservedValue<std::optional<std::string>> statusSaveError_;
  ObservedValue<bool> isSavingStatus_;
  ObservedValue<std::optional<std::string>> missingRequestedID_;
  std::shared_ptr<StoreReads> store_;
  std::shared_ptr<UserStateService> userState_;
  AppEnvironment environment_;
  AgentDatabases promptDatabases_;
  LoadGeneration stateGeneration_;
  LoadGeneration detailGeneration_;
  LoadGeneration chartGeneration_;
  LoadGeneration processGeneration_;
  // The running rules run by newest sample, and the running chart load.
  RunningLoad<int64_t> runs_;
  RunningLoad<ChartKey> charts_;
  // The finding whose process details were read last or are being read.
  std::optional<Finding> processesAsked_;
  // A linked finding waiting to be shown: until a report is there and the
  // statuses and notes read after the link are in.
  ObservedValue<std::optional<std::string>> requestedID_;
};
