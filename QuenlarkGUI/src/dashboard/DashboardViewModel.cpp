#include "dashboard/DashboardViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/CategoryLogger.h"
#include "foundation/DateFormatters.h"
#include "foundation/TimedCall.h"
#include "gateway/QuenlarkClient.h"
#include "models/PelloryRepo.h"
#include "runkit/RunPresentation.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <utility>

namespace Quenlark {

namespace {

// The outcome of one source load: the list (empty on failure) and the error.
template <typename T> struct DashboardLoadResult {
    std::vector<T> value;
    std::optional<CallError> error;
};

// Awaits one client call through the timed call and never fails: a failure is
// logged under the source's key and returned beside an empty list.
template <typename T, typename Call>
QCoro::Task<DashboardLoadResult<T>> loadSource(std::string operation, const char *failureText, const char *key,
                                               Call call) {
    auto result = co_await measureCall(std::move(operation), std::move(call), MeasuredCallWording::complete);
    if (result)
        co_return DashboardLoadResult<T>{std::move(*result), std::nullopt};
    CategoryLogger::error().log(LogLevel::error, failureText,
                                LogMetadata{{"source", key}, {"error", result.error().description()}});
    co_return DashboardLoadResult<T>{{}, std::move(result.error())};
}

// A client call that fails plainly once the client is gone.
template <typename T, typename Method> auto clientCall(QPointer<QuenlarkClient> client, Method method) {
    return [client, method]() -> QCoro::Task<std::expected<T, CallError>> {
        if (!client)
            co_return std::unexpected(CallError(QuenlarkError::notAvailable("The engine client is gone")));
        co_return co_await method(*client);
    };
}

QCoro::Task<DashboardLoadResult<RunSummary>> loadRuns(QPointer<QuenlarkClient> client) {
    auto result = co_await loadSource<RunSummary>(
        "DashboardView.listRuns", "DashboardView.loadRuns failed", "runs",
        clientCall<std::vector<RunSummary>>(client, [](QuenlarkClient &c) { return c.listRuns(); }));
    result.value = sortRunsNewestFirst(std::move(result.value));
    co_return result;
}

QCoro::Task<DashboardLoadResult<Workflow>> loadWorkflows(QPointer<QuenlarkClient> client) {
    return loadSource<Workflow>(
        "DashboardView.listWorkflows", "DashboardView.loadWorkflows failed", "workflows",
        clientCall<std::vector<Workflow>>(client, [](QuenlarkClient &c) { return c.listWorkflows(); }));
}

QCoro::Task<DashboardLoadResult<Approval>> loadApprovals(QPointer<QuenlarkClient> client) {
    return loadSource<Approval>(
        "DashboardView.listPendingApprovals", "DashboardView.loadApprovals failed", "approvals",
        clientCall<std::vector<Approval>>(client, [](QuenlarkClient &c) { return c.listPendingApprovals(); }));
}

QCoro::Task<DashboardLoadResult<Landing>> loadLandings(QPointer<QuenlarkClient> client) {
    return loadSource<Landing>(
        "DashboardView.listLandings", "DashboardView.loadLandings failed", "landings",
        clientCall<std::vector<Landing>>(client, [](QuenlarkClient &c) { return c.listLandings(std::nullopt); }));
}

QCoro::Task<DashboardLoadResult<QuenlarkIssue>> loadIssues(QPointer<QuenlarkClient> client) {
    return loadSource<QuenlarkIssue>(
        "DashboardView.listIssues", "DashboardView.loadIssues failed", "issues",
        clientCall<std::vector<QuenlarkIssue>>(client, [](QuenlarkClient &c) { return c.listIssues("open"); }));
}

QCoro::Task<DashboardLoadResult<Workspace>> loadWorkspaces(QPointer<QuenlarkClient> client) {
    return loadSource<Workspace>(
        "DashboardView.listWorkspaces", "DashboardView.loadWorkspaces failed", "workspaces",
        clientCall<std::vector<Workspace>>(client, [](QuenlarkClient &c) { return c.listWorkspaces(); }));
}

std::string decimal(std::int64_t value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "true" : "false"; }

LogMetadata generationMetadata(std::int64_t generation) { return {{"generation", decimal(generation)}}; }

QString localized(const CallError &error) { return QString::fromStdString(error.description()); }

template <typename T> std::string idOf(const T &item) { return item.id; }

} // namespace

DashboardViewModel::DashboardViewModel(QuenlarkClient *client, AutoPopulateActiveRuns onAutoPopulateActiveRuns,
                                       OpenLiveChat onOpenLiveChat, OpenWorkflow onOpenWorkflow, bool hostedTabsAtStart,
                                       QObject *parent)
    : QObject(parent), m_client(client), m_onAutoPopulateActiveRuns(std::move(onAutoPopulateActiveRuns)),
      m_onOpenLiveChat(std::move(onOpenLiveChat)), m_onOpenWorkflow(std::move(onOpenWorkflow)),
      m_hasPelloryTransport(hostedTabsAtStart),
      m_runRows(cardListRoleNames(runRowRoleNames()),
                [](const RunRow &row, int role) {
                    return role < CardListFirstFieldRole ? cardListRowRole(row.run().runId, row.divider, role)
                                                         : runRowRole(row.run(), role);
                }),
      m_workflowRows(WorkflowCardRow::roleNames(), WorkflowCardRow::roleData),
      m_approvalRows(ApprovalCardRow::roleNames(), ApprovalCardRow::roleData),
      m_landingRows(LandingCardRow::roleNames(), LandingCardRow::roleData),
      m_issueRows(IssueCardRow::roleNames(), IssueCardRow::roleData),
      m_workspaceRows(WorkspaceCardRow::roleNames(), WorkspaceCardRow::roleData) {}

DashboardViewModel::~DashboardViewModel() = default;

QStringList DashboardViewModel::availableTabNames() const {
    QStringList names;
    for (DashboardTab tab : availableTabs())
        names << dashboardTabRawValue(tab);
    return names;
}

DashboardFailedSources DashboardViewModel::failedSources() const {
    DashboardFailedSources failed;
    for (const auto &[source, text] : m_sourceErrors)
        failed.insert(source);
    return failed;
}

QString DashboardViewModel::statValueText(DashboardDataSource source, int count) const {
    return dashboardStatValueText(failedSources(), source, count);
}

QVariantList DashboardViewModel::indicators() const {
    QVariantList list;
    for (const auto &indicator : dashboardIndicators(m_activeRunCount, int(pendingApprovals(m_approvals).size()),
                                                     m_hasPelloryTransport, openLandingsCount(m_landings)))
        list << QVariantMap{{QStringLiteral("text"), indicator.text},
                            {QStringLiteral("colorName"), indicator.colorName},
                            {QStringLiteral("objectName"), indicator.objectName}};
    return list;
}

QVariantList DashboardViewModel::primaryStatCards() const {
    const auto failed = failedSources();
    const auto card = [&](const char *title, DashboardDataSource source, int count, const char *icon,
                          const char *color) {
        const bool down = failed.contains(source);
        return dashboardStatCard(QString::fromLatin1(title), dashboardStatValueText(failed, source, count),
                                 down ? QStringLiteral("exclamationmark.triangle.fill") : QString::fromLatin1(icon),
                                 down ? QStringLiteral("warning") : QString::fromLatin1(color));
    };
    return {
        card("Active Runs", DashboardDataSource::runs, m_activeRunCount, "play.circle.fill", "success"),
        card("Pending Approvals", DashboardDataSource::approvals, int(pendingApprovals(m_approvals).size()),
             "checkmark.shield.fill", "warning"),
        card("Workflows", DashboardDataSource::workflows, int(m_workflows.size()), "arrow.triangle.branch", "accent"),
        card("Failed Runs", DashboardDataSource::runs, m_failedRunCount, "xmark.circle.fill", "danger")};
}

QVariantList DashboardViewModel::hostedStatCards() const {
    const auto failed = failedSources();
    const auto card = [&](const char *title, DashboardDataSource source, int count, const char *icon,
                          const char *color) {
        const bool down = failed.contains(source);
        return dashboardStatCard(QString::fromLatin1(title), dashboardStatValueText(failed, source, count),
                                 down ? QStringLiteral("exclamationmark.triangle.fill") : QString::fromLatin1(icon),
                                 down ? QStringLiteral("warning") : QString::fromLatin1(color));
    };
    return {card("Open Landings", DashboardDataSource::landings, openLandingsCount(m_landings), "arrow.down.to.line",
                 "accent"),
            card("Open Issues", DashboardDataSource::issues, openIssuesCount(m_issues), "exclamationmark.circle.fill",
                 "success"),
            card("Active Workspaces", DashboardDataSource::workspaces, activeWorkspacesCount(m_workspaces),
                 "desktopcomputer", "warning")};
}

QVariantList DashboardViewModel::atAGlanceRows() const {
    const auto failed = failedSources();
    const auto detail = [&](DashboardDataSource source, std::size_t total, int part, const char *word) {
        if (failed.contains(source))
            return QStringLiteral("Unavailable");
        return QStringLiteral("%1 total \u00B7 %2 %3").arg(total).arg(part).arg(QString::fromLatin1(word));
    };
    return {dashboardMetric(
                QStringLiteral("arrow.down.to.line"), QStringLiteral("Landings"),
                detail(DashboardDataSource::landings, m_landings.size(), openLandingsCount(m_landings), "open")),
            dashboardMetric(QStringLiteral("exclamationmark.circle"), QStringLiteral("Issues"),
                            detail(DashboardDataSource::issues, m_issues.size(), openIssuesCount(m_issues), "open")),
            dashboardMetric(QStringLiteral("desktopcomputer"), QStringLiteral("Workspaces"),
                            detail(DashboardDataSource::workspaces, m_workspaces.size(),
                                   activeWorkspacesCount(m_workspaces), "active"))};
}

QVariantMap DashboardViewModel::placeholders() const {
    struct Tab {
        DashboardTab tab;
        DashboardDataSource source;
        bool sourceEmpty; // the unfiltered list
        bool shownEmpty;  // the list the tab shows
        const char *failure;
        const char *empty;
        const char *symbol;
    };
    const bool noPending = pendingApprovals(m_approvals).empty();
    const Tab tabs[] = {
        {DashboardTab::runs, DashboardDataSource::runs, m_runs->empty(), m_runs->empty(), "Unable to load runs",
         "No runs found", "play.circle"},
        {DashboardTab::workflows, DashboardDataSource::workflows, m_workflows.empty(), m_workflows.empty(),
         "Unable to load workflows", "No workflows found", "arrow.triangle.branch"},
        {DashboardTab::approvals, DashboardDataSource::approvals, m_approvals.empty(), noPending,
         "Unable to load approvals", "No pending approvals", "checkmark.shield"},
        {DashboardTab::landings, DashboardDataSource::landings, m_landings.empty(), m_landings.empty(),
         "Unable to load landings", "No landings found", "arrow.down.to.line"},
        {DashboardTab::issues, DashboardDataSource::issues, m_issues.empty(), m_issues.empty(), "Unable to load issues",
         "No issues found", "exclamationmark.circle"},
        {DashboardTab::workspaces, DashboardDataSource::workspaces, m_workspaces.empty(), m_workspaces.empty(),
         "Unable to load workspaces", "No workspaces found", "desktopcomputer"},
    };
    QVariantMap shown;
    if (m_isLoading)
        return shown;
    for (const Tab &t : tabs) {
        if (m_sourceErrors.contains(t.source) && t.sourceEmpty)
            shown.insert(dashboardTabRawValue(t.tab),
                         QVariantMap{{QStringLiteral("message"), QString::fromLatin1(t.failure)},
                                     {QStringLiteral("symbol"), QStringLiteral("exclamationmark.triangle")}});
        else if (t.shownEmpty)
            shown.insert(dashboardTabRawValue(t.tab),
                         QVariantMap{{QStringLiteral("message"), QString::fromLatin1(t.empty)},
                                     {QStringLiteral("symbol"), QString::fromLatin1(t.symbol)}});
    }
    return shown;
}

void DashboardViewModel::setTab(DashboardTab tab) {
    if (m_tab == tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void DashboardViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    emit stateChanged(); // the placeholders follow the loading state
}

void DashboardViewModel::replaceRuns(std::vector<RunSummary> runs) {
    m_runs = std::make_shared<const std::vector<RunSummary>>(std::move(runs));
    m_activeRunCount = int(dashboardActiveRunCount(*m_runs));
    m_failedRunCount = int(std::count_if(m_runs->begin(), m_runs->end(),
                                         [](const RunSummary &run) { return run.status == RunStatus::failed; }));
    m_runsChanged = true;
}

void DashboardViewModel::publishRuns() {
    if (!m_runsChanged)
        return;
    m_runsChanged = false;
    const std::vector<RunSummary> &runs = *m_runs;
    std::vector<RunRow> rows;
    rows.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        rows.push_back({m_runs, i, runs[i].runId != runs.back().runId});
    m_runRows.setRows(std::move(rows));
}

void DashboardViewModel::publish() {
    const std::int64_t now = millisecondsSince1970(currentDate());
    publishRuns();
    m_workflowRows.setRows(dashboardListRows(m_workflows, &idOf<Workflow>, workflowRowFields));
    m_approvalRows.setRows(
        dashboardListRows(pendingApprovals(m_approvals), &idOf<Approval>,
                          [now](const Approval &approval) { return approvalRowFields(approval, now); }));
    m_landingRows.setRows(
        dashboardListRows(firstRows(m_landings, dashboardHostedRowLimit), &idOf<Landing>, landingRowFields));
    m_issueRows.setRows(
        dashboardListRows(firstRows(m_issues, dashboardHostedRowLimit), &idOf<QuenlarkIssue>, issueRowFields));
    m_workspaceRows.setRows(
        dashboardListRows(firstRows(m_workspaces, dashboardHostedRowLimit), &idOf<Workspace>, workspaceRowFields));
    emit stateChanged();
}

QCoro::Task<void> DashboardViewModel::loadAll() {
    QPointer self(this);
    const std::int64_t generation = ++m_loadGeneration;
    const auto current = [&] { return self && m_loadGeneration == generation; };
    setLoading(true);
    m_error.reset();
    m_sourceErrors.clear();
    std::map<DashboardDataSource, QString> errors;
    publish();

    CategoryLogger::ui().log(LogLevel::info, "DashboardView.loadAll start", generationMetadata(generation));
    const double start = absoluteTimeSeconds();
    QPointer<QuenlarkClient> client = m_client;

    m_hasQuenlarkProject = client && client->hasQuenlarkProject();
    if (!m_hasQuenlarkProject) {
        replaceRuns({});
        m_workflows.clear();
        m_approvals.clear();
        CategoryLogger::state().log(LogLevel::info, "DashboardView no quenlark project; cleared core data");
        publish();
    } else {
        // The three requests start at once and run side by side on the
        // gateway's pool; nothing is applied before all three have ended.
        auto runsTask = loadRuns(client);
        auto workflowsTask = loadWorkflows(client);
        auto approvalsTask = loadApprovals(client);
        auto runs = co_await std::move(runsTask);
        auto workflows = co_await std::move(workflowsTask);
        auto approvals = co_await std::move(approvalsTask);
        if (!current()) {
            if (self)
                CategoryLogger::ui().log(LogLevel::debug, "DashboardView.loadAll superseded after quenlark fetch",
                                         generationMetadata(generation));
            co_return;
        }
        replaceRuns(std::move(runs.value));
        m_workflows = std::move(workflows.value);
        m_approvals = std::move(approvals.value);
        if (m_onAutoPopulateActiveRuns) {
            const auto loaded = m_runs; // alive whatever the callback starts
            m_onAutoPopulateActiveRuns(*loaded);
        }
        if (!self || m_loadGeneration != generation)
            co_return; // the callback closed the screen or started a load
        if (runs.error)
            errors[DashboardDataSource::runs] = localized(*runs.error);
        if (workflows.error)
            errors[DashboardDataSource::workflows] = localized(*workflows.error);
        if (approvals.error)
            errors[DashboardDataSource::approvals] = localized(*approvals.error);
        m_sourceErrors = errors;
        CategoryLogger::ui().log(LogLevel::info, "DashboardView quenlark sources loaded",
                                 LogMetadata{{"runs_count", decimal(std::int64_t(m_runs->size()))},
                                             {"workflows_count", decimal(std::int64_t(m_workflows.size()))},
                                             {"approvals_count", decimal(std::int64_t(m_approvals.size()))},
                                             {"runs_failed", flag(runs.error.has_value())},
                                             {"workflows_failed", flag(workflows.error.has_value())},
                                             {"approvals_failed", flag(approvals.error.has_value())}});
        if (runs.error && workflows.error && approvals.error) {
            m_error = localized(*runs.error);
            CategoryLogger::error().log(LogLevel::error, "DashboardView all quenlark sources failed",
                                        LogMetadata{{"error", runs.error->description()}});
        }
        publish();
    }

    auto repo =
        co_await measureCall("DashboardView.getCurrentRepo",
                             clientCall<PelloryRepo>(client, [](QuenlarkClient &c) { return c.getCurrentRepo(); }),
                             MeasuredCallWording::complete);
    if (!repo) {
        if (!current())
            co_return;
        m_hasPelloryTransport = false;
        m_repoName.reset();
        m_landings.clear();
        m_issues.clear();
        m_workspaces.clear();
        CategoryLogger::network().log(LogLevel::warning,
                                      "DashboardView getCurrentRepo failed; pellory transport disabled",
                                      LogMetadata{{"error", repo.error().description()}});
        publish();
    } else {
        if (!current()) {
            if (self)
                CategoryLogger::ui().log(LogLevel::debug, "DashboardView.loadAll superseded after getCurrentRepo",
                                         generationMetadata(generation));
            co_return;
        }
        const auto name = repo->fullName ? repo->fullName : repo->name;
        m_repoName = name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt;
        m_hasPelloryTransport = true;
        publish();

        auto landingsTask = loadLandings(client);
        auto issuesTask = loadIssues(client);
        auto workspacesTask = loadWorkspaces(client);
        auto landings = co_await std::move(landingsTask);
        auto issues = co_await std::move(issuesTask);
        auto workspaces = co_await std::move(workspacesTask);
        if (!current()) {
            if (self)
                CategoryLogger::ui().log(LogLevel::debug, "DashboardView.loadAll superseded after pellory fetch",
                                         generationMetadata(generation));
            co_return;
        }
        m_landings = std::move(landings.value);
        m_issues = std::move(issues.value);
        m_workspaces = std::move(workspaces.value);
        if (landings.error)
            errors[DashboardDataSource::landings] = localized(*landings.error);
        if (issues.error)
            errors[DashboardDataSource::issues] = localized(*issues.error);
        if (workspaces.error)
            errors[DashboardDataSource::workspaces] = localized(*workspaces.error);
        m_sourceErrors = errors;
        CategoryLogger::ui().log(LogLevel::info, "DashboardView pellory sources loaded",
                                 LogMetadata{{"landings_count", decimal(std::int64_t(m_landings.size()))},
                                             {"issues_count", decimal(std::int64_t(m_issues.size()))},
                                             {"workspaces_count", decimal(std::int64_t(m_workspaces.size()))},
                                             {"landings_failed", flag(landings.error.has_value())},
                                             {"issues_failed", flag(issues.error.has_value())},
                                             {"workspaces_failed", flag(workspaces.error.has_value())}});
        publish();
    }

    const auto tabs = availableTabs();
    if (std::find(tabs.begin(), tabs.end(), m_tab) == tabs.end()) {
        CategoryLogger::state().log(LogLevel::info, "DashboardView tab reset to overview",
                                    LogMetadata{{"previous_tab", tabRawValue().toStdString()}});
        setTab(DashboardTab::overview);
    }
    setLoading(false);
    LogMetadata done = logDurationMetadata(start);
    done["failed_sources"] = decimal(std::int64_t(errors.size()));
    CategoryLogger::performance().log(LogLevel::info, "DashboardView.loadAll complete", done);
}

void DashboardViewModel::scheduleLoadAll() { loadAll(); }

void DashboardViewModel::appear() {
    CategoryLogger::lifecycle().log(LogLevel::info, "DashboardView appeared");
    scheduleLoadAll();
}

void DashboardViewModel::disappear() { CategoryLogger::lifecycle().log(LogLevel::info, "DashboardView disappeared"); }

void DashboardViewModel::selectTab(const QString &tab) {
    if (const auto chosen = dashboardTabFromRawValue(tab))
        setTab(*chosen);
}

QVariant DashboardViewModel::listRowForKey(int index, int count, int key, int modifiers) const {
    const auto row = keyboardListRowForKey(index, count, key, modifiers);
    return row ? QVariant(*row) : QVariant();
}

void DashboardViewModel::openRun(const QString &runId) {
    if (!m_onOpenLiveChat)
        return;
    for (const auto &run : *m_runs)
        if (QString::fromStdString(run.runId) == runId) {
            m_onOpenLiveChat(run, std::nullopt);
            return;
        }
}

void DashboardViewModel::openWorkflow(const QString &workflowId) {
    if (!m_onOpenWorkflow)
        return;
    for (const auto &workflow : m_workflows)
        if (QString::fromStdString(workflow.id) == workflowId) {
            m_onOpenWorkflow(workflow);
            return;
        }
}

} // namespace Quenlark
