/*
 * Builds the Findings screen's fields from the findings model, the app model and the agent
 * hand-off, and carries the screen's actions back to them. The section observer, the model's
 * status and collector signals, the hand-off's installed-agents signal, the filter setter and the
 * times timer never redraw directly: each one calls renderLater, which only schedules render_.
 * render then rebuilds every field with fields() and hands them to the screen. The registration
 * functions install a factory that makes a new host, with freshly made services, each time the
 * section asks for one.
 */
#include "app/shell/FindingsHost.h"

#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ui/model/SectionHostRules.h"
#include "app/shell/ClipboardPasteboard.h"
#include "app/shell/SectionHosts.h"
#include "app/shell/SharedAgentHandOff.h"
#include "ui/foundations/agent/AgentHandOff.h"
#include "ui/model/AppModel.h"
#include "ui/features/findings/FindingsContract.h"

FindingsHost::FindingsHost(AppModel& model, FindingsContract& findings, Services services, QWidget* parent)
    : QWidget(parent), model_(model), findings_(findings), services_(services), render_(this, [this] { render(); }) {
  setObjectName(QStringLiteral("findings-host"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The screen starts with fields built right away, so it has content before any scheduled render
  // runs.
  screen_ = new FindingsScreen(fields(), this);
  layout->addWidget(screen_);

  findings_.observeSection(this, [this] { renderLater(); });
  for (const auto signal : {&AppModel::statusChanged, &AppModel::collectorStateChanged}) {
    connect(&model_, signal, this, &FindingsHost::renderLater);
  }
  connect(services_.handOff, &AgentHandOff::installedChanged, this, &FindingsHost::renderLater);
  timesTimer_.setSingleShot(true);
  timesTimer_.setTimerType(Qt::PreciseTimer);
  connect(&timesTimer_, &QTimer::timeout, this, &FindingsHost::renderLater);
}

FindingsScreen::Fields FindingsHost::fields() {
  const Date now = model_.environment().now();
  const TimeZone& timeZone = model_.environment().timeZone();
  FindingsScreen::Fields fields;
  fields.list =
      SectionHostRules::findingsList(findings_.listContent(filter_, now, timeZone), findings_.report().has_value());
  fields.detail = findings_.detailContent(now, timeZone);
  fields.filter = {[this] { return filter_; },
                   [this](FindingsFilter filter) {
                     // Picking the filter already in use schedules nothing.
                     if (filter != filter_) {
                       filter_ = filter;
                       renderLater();
                     }
                   }};
  fields.selection = {[this] { return findings_.selectedID(); },
                      [this](std::optional<std::string> id) { findings_.setSelectedID(std::move(id)); }};
  fields.message = SectionHosts::message(AppSection::findings, model_);
  // The save failure, footnotes, missing notice and reading line all read differently when a
  // finding's page is shown, so they are computed after the detail.
  const bool detailShown = fields.detail.has_value();
  fields.saveFailure = SectionHostRules::statusSaveFailure(findings_.statusSaveError(), detailShown);
  fields.footnotes = SectionHostRules::findingsFootnotes(findings_.missingRequestedID(), findings_.userStateError(),
                                                         findings_.statusSaveError(), detailShown);
  fields.missingNotice = SectionHostRules::missingFindingNotice(findings_.missingRequestedID(), detailShown);
  fields.readingLine = SectionHostRules::linkedFindingReading(findings_.requestedID(), detailShown);
  fields.isSaving = findings_.isSavingStatus();
  // The actions are built anew on every render, so the agent choices and the preferred agent
  // follow the hand-off's latest detection.
  fields.actions = actions();
  return fields;
}

FindingsActions FindingsHost::actions() {
  FindingsActions actions;
  actions.prompt = [this](const std::string& findingID) {
    return findings_.agentPrompt(findingID, model_.agentToolPath());
  };
  actions.copyPrompt = [this](const std::string& findingID) {
    SectionHostRules::copyPrompt(*services_.pasteboard, findings_.agentPrompt(findingID, model_.agentToolPath()));
  };
  // The model runs the write and its reload on its own; the host only starts it.
  actions.setStatus = [this](const std::string& findingID, FindingStatus status) {
    findings_.setStatus(status, findingID);
  };
  actions.agents = services_.handOff->choices();
  if (const std::optional<AgentHarness> preferred = services_.handOff->preferredAgent()) {
    // A string_view need not end in a NUL, so its length is passed to QString explicitly.
    const std::string_view raw = toString(*preferred);
    actions.preferredAgentID = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
  }
  actions.openInAgent = [this](const std::string& findingID, const QString& agentID) {
    openInAgent(findingID, agentID);
  };
  return actions;
}

void FindingsHost::openInAgent(const std::string& findingID, const QString& agentID) {
  // An id that names no agent asks for the remembered one, as no id does.
  const std::optional<AgentHarness> agent = parseAgentHarness(agentID.toStdString());
  services_.handOff->open(findings_.agentPrompt(findingID, model_.agentToolPath()), agent, model_.userStatePath(),
                          model_.agentDatabases());
  // The agent used is remembered as the one to offer first.
  renderLater();
}

void FindingsHost::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Detection runs only when the hand-off says the last one is stale for the model's clock; its
  // result arrives through installedChanged.
  if (services_.handOff->needsDetection(model_.environment().now())) {
    services_.handOff->detect();
  }
}

void FindingsHost::renderLater() { render_.schedule(); }

void FindingsHost::render() {
  FindingsScreen::Fields next = fields();
  // Relative times ("Resolved by … 35s ago") advance on their own: the page
  // is built again when they next read differently.
  if (next.detail && next.detail->textsChangeAt) {
    // For example, textsChangeAt 1000 with now at 999.4 gives due 0.6, so the timer runs for 600 +
    // 20 = 620 ms. A past change time, such as due -2, gives -1980, which is clamped to 0 and
    // fires on the next turn.
    const double due = static_cast<double>(*next.detail->textsChangeAt) - unixSeconds(model_.environment().now());
    timesTimer_.start(std::max(0, static_cast<int>(due * 1000) + timesMarginMilliseconds));
  } else {
    // Without a detail or a change time, a timer started by an earlier render would cause a
    // needless rebuild.
    timesTimer_.stop();
  }
  screen_->update(std::move(next));
}

namespace SectionHosts {

void registerFindingsHost() {
  registerFindingsHost([] {
    // The services are made each time a host is, not once at registration.
    return FindingsHost::Services{&sharedAgentHandOff(), ClipboardPasteboard::general().get()};
  });
}

void registerFindingsHost(std::function<FindingsHost::Services()> services) {
  // Each host built by this factory starts with its own filter at all, while its selection comes
  // from the shared findings model.
  registerScreen(AppSection::findings, [services = std::move(services)](AppModel& model) -> QWidget* {
    return new FindingsHost(model, model.findings(), services());
  });
}

}  // namespace SectionHosts
