#include "runs/RunsViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/CategoryLogger.h"
#include "foundation/Redaction.h"
#include "foundation/RowListModel.h"
#include "foundation/TimedCall.h"
#include "gateway/CallErrorText.h"
#include "notifications/AppNotifications.h"
#include "process/ProcessThreadPool.h"
#include "runkit/RunActions.h"
#include "runs/RunStreamEvent.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Quenlark {

namespace {

const QString runsTitle = QStringLiteral("Runs");

LogMetadata flags(bool showLoading, bool clearError) {
    return {{"show_loading", showLoading ? "true" : "false"}, {"clear_error", clearError ? "true" : "false"}};
}

// A list of runs is let go of on the pool: freeing 10,000 summaries is no
// work for the main thread.
void releaseOnPool(std::shared_ptr<const std::vector<RunSummary>> runs) {
    if (runs && !runs->empty())
        localWorkThreadPool()->start([runs = std::move(runs)]() mutable { runs.reset(); });
}

} // namespace

RunsViewModel::RunsViewModel(QuenlarkClient *client, AppNotifications *notifications, QObject *parent)
    : QObject(parent), m_client(client), m_notifications(notifications),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_actions(new RunActions(
          client, [this](const QString &text, GUINotificationLevel level) { setActionMessage(text, level); }, this)),
      m_runs(std::make_shared<const std::vector<RunSummary>>()),
      m_rows(new RowList<RunsListRow>(RunsListRow::roleNames(), &RunsListRow::roleData, this)) {
    // A keystroke in the search changes rows all over a long list: its
    // delegates are kept and given their new rows rather than made again.
    m_rows->setRewritesInPlace(true);
    if (!client)
        return;
    // Remote mode: the provider's runs table changing reloads a shown list
    // (no stream, no polling); the provider coming or going restarts the roads.
    connect(client, &QuenlarkClient::remoteRowsChanged, this, [this](const QString &table) {
        if (m_shown && table == QLatin1String(RemoteTable::runs))
            loadRuns(false, false);
    });
    connect(client, &QuenlarkClient::remoteProviderChanged, this, [this] {
        if (m_shown)
            followRoad();
    });
}

RunsViewModel::~RunsViewModel() { stopStreaming(); }

void RunsViewModel::setStreamIntervals(std::chrono::milliseconds reconnect, std::chrono::milliseconds poll) {
    m_reconnectInterval = reconnect;
    m_pollInterval = poll;
}

void RunsViewModel::setOnOpenLiveChat(OpenLiveChat callback) {
    m_onOpenLiveChat = std::move(callback);
    emit hooksChanged();
}

void RunsViewModel::setOnOpenRunInspector(OpenRun callback) {
    m_onOpenRunInspector = std::move(callback);
    emit hooksChanged();
}

void RunsViewModel::setOnOpenRunSnapshots(OpenRun callback) {
    m_onOpenRunSnapshots = std::move(callback);
    emit hooksChanged();
}

void RunsViewModel::setTerminalCommandHook(TerminalCommandHook hook) {
    m_actions->setTerminalCommandHook(std::move(hook));
    emit hooksChanged();
}

bool RunsViewModel::hasTerminalHook() const { return m_actions->hasTerminalHook(); }

QAbstractItemModel *RunsViewModel::rows() const { return m_rows; }

QString RunsViewModel::contentState() const { return m_contentState; }

// --- Loading -------------------------------------------------------------

void RunsViewModel::appear() {
    CategoryLogger::lifecycle().log(LogLevel::info, "RunsView appeared");
    m_shown = true;
    QPointer self(this);
    [](QPointer<RunsViewModel> self) -> QCoro::Task<> {
        co_await self->loadRuns(true, true);
        if (!self)
            co_return;
        self->stopStreaming();
        if (!self->m_client || !self->m_client->remoteProvider())
            self->runStreamLoop(self->m_streamToken);
    }(self);
}

void RunsViewModel::disappear() {
    CategoryLogger::lifecycle().log(LogLevel::info, "RunsView disappeared");
    m_shown = false;
    stopStreaming();
}

void RunsViewModel::followRoad() {
    stopStreaming();
    loadRuns(false, false);
    if (!m_client->remoteProvider())
        runStreamLoop(m_streamToken);
}

void RunsViewModel::refresh() { loadRuns(true, true); }

QCoro::Task<> RunsViewModel::loadRuns(bool showLoading, bool clearError) {
    const quint64 generation = ++m_loadGeneration;
    if (showLoading)
        setLoading(true);
    if (clearError)
        setError(std::nullopt);
    CategoryLogger::ui().log(LogLevel::info, "RunsView.loadRuns start", flags(showLoading, clearError));
    QPointer self(this);
    QPointer client = m_client;
    if (!client)
        co_return;
    // Timed here rather than through measureCall (the same "measure"
    // interval and entries): the logged error text is scrubbed of
    // bearer-like values first.
    const double start = absoluteTimeSeconds();
    SignpostIntervalState interval = beginSignpostInterval(SignpostName::measure);
    auto result = co_await client->listRuns();
    endSignpostInterval(SignpostName::measure, interval);
    if (result)
        logMeasuredCallCompleted("RunsView.listRuns", start);
    else
        logMeasuredCallFailed("RunsView.listRuns", start, redactBearerLikeValues(result.error().description()));
    // A newer load decides, and owns the indicator.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result) {
        const auto count = result->size();
        // What the filters look at is made on the pool, beside the decode
        // (the future made apart: the compiler mishandles a closure that is
        // a temporary of the co_await's own expression).
        auto preparing = QtConcurrent::run(localWorkThreadPool(), &RunsViewModel::prepareRuns, std::move(*result),
                                           self->m_runs, self->m_revisions);
        PreparedRuns prepared = co_await preparing;
        if (!self || generation != self->m_loadGeneration)
            co_return;
        auto replaced = self->setRuns(std::move(prepared));
        self->pruneRowState();
        self->rebuildRows();
        releaseOnPool(std::move(replaced));
        CategoryLogger::ui().log(LogLevel::info, "RunsView.loadRuns complete", {{"runs_count", std::to_string(count)}});
    } else {
        CategoryLogger::error().log(LogLevel::error, "RunsView.loadRuns failed",
                                    {{"error", redactBearerLikeValues(result.error().description())},
                                     {"runs_count", std::to_string(self->m_runs->size())}});
        if (self->m_runs->empty() || clearError)
            self->setError(describe(result.error()));
        else
            self->setActionMessage(QStringLiteral("Refresh error: ") + describe(result.error()),
                                   GUINotificationLevel::warning);
    }
    self->setLoading(false);
}

RunsViewModel::PreparedRuns RunsViewModel::prepareRuns(std::vector<RunSummary> runs,
                                                       std::shared_ptr<const std::vector<RunSummary>> before,
                                                       std::vector<std::uint64_t> beforeRevisions) {
    static std::atomic<std::uint64_t> lastRevision{0};
    PreparedRuns prepared;
    prepared.revisions.resize(runs.size());
    std::unordered_map<std::string_view, std::size_t> earlier;
    earlier.reserve(before->size());
    for (std::size_t i = 0; i < before->size(); ++i)
        earlier.emplace((*before)[i].runId, i);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Most runs stand where they stood.
        std::size_t at = i;
        if (at >= before->size() || (*before)[at].runId != runs[i].runId) {
            const auto found = earlier.find(runs[i].runId);
            at = found == earlier.end() ? before->size() : found->second;
        }
        prepared.revisions[i] = at < before->size() && (*before)[at] == runs[i] ? beforeRevisions[at] : ++lastRevision;
    }
    prepared.searchKeys = runSearchKeys(runs);
    prepared.workflowNames = runsWorkflowNames(runs);
    prepared.runs = std::make_shared<const std::vector<RunSummary>>(std::move(runs));
    return prepared;
}

void RunsViewModel::setRuns(std::vector<RunSummary> runs) {
    setRuns(prepareRuns(std::move(runs), m_runs, m_revisions));
}

std::shared_ptr<const std::vector<RunSummary>> RunsViewModel::setRuns(PreparedRuns prepared) {
    auto replaced = std::exchange(m_runs, std::move(prepared.runs));
    m_revisions = std::move(prepared.revisions);
    m_searchKeys = std::move(prepared.searchKeys);
    m_workflowNames = std::move(prepared.workflowNames);
    updateWorkflowOptions();
    return replaced;
}

void RunsViewModel::pruneRowState() {
    // Most polls find no row state at all: nothing to look up then.
    if (m_expandedRunIds.empty() && m_loadingInspectionRunIds.empty() && m_inspections.empty() &&
        m_inspectionErrors.empty() && m_inspectionGenerations.empty())
        return;
    std::unordered_set<std::string_view> listed;
    listed.reserve(m_runs->size());
    for (const auto &run : *m_runs)
        listed.insert(run.runId);
    std::erase_if(m_expandedRunIds, [&](const std::string &id) { return !listed.contains(id); });
    std::erase_if(m_loadingInspectionRunIds, [&](const std::string &id) { return !listed.contains(id); });
    std::erase_if(m_inspections, [&](const auto &entry) { return !listed.contains(entry.first); });
    std::erase_if(m_inspectionErrors, [&](const auto &entry) { return !listed.contains(entry.first); });
    // A load still running for a dropped run writes nothing when it ends.
    std::erase_if(m_inspectionGenerations, [&](const auto &entry) { return !listed.contains(entry.first); });
}

const RunSummary *RunsViewModel::findRun(const std::string &runId) const {
    const auto it = std::find_if(m_runs->begin(), m_runs->end(), [&](const RunSummary &r) { return r.runId == runId; });
    return it == m_runs->end() ? nullptr : &*it;
}

void RunsViewModel::applyLocalStatus(const std::string &runId, RunStatus status) {
    // The rows share the list: the patched run goes into a copy of it.
    std::vector<RunSummary> runs = *m_runs;
    auto it = std::find_if(runs.begin(), runs.end(), [&](const RunSummary &r) { return r.runId == runId; });
    if (it == runs.end())
        return;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    RunSummary patched = *it;
    patched.status = status;
    if (!patched.startedAtMs)
        patched.startedAtMs = now;
    if (isTerminalRunStatus(status)) {
        if (!patched.finishedAtMs)
            patched.finishedAtMs = now;
    } else {
        patched.finishedAtMs.reset();
    }
    *it = std::move(patched);
    setRuns(std::move(runs));
    rebuildRows();
}

void RunsViewModel::setActionMessage(const QString &text, GUINotificationLevel level) {
    const QString color = QString::fromUtf8(notificationLevelTone(level));
    if (m_actionMessage != text || m_actionMessageColor != color) {
        m_actionMessage = text;
        m_actionMessageColor = color;
        emit actionMessageChanged();
    }
    if (m_notifications)
        m_notifications->show(runsTitle, text, level, false, 5.0);
}

void RunsViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    rebuildRows();
}

void RunsViewModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    rebuildRows();
}

void RunsViewModel::setStreamMode(const QString &mode) {
    if (m_streamMode == mode)
        return;
    m_streamMode = mode;
    emit streamModeChanged();
}

// --- Filters and rows ----------------------------------------------------

std::vector<RunSummary> RunsViewModel::filteredRuns() const {
    std::vector<RunSummary> runs;
    for (const auto index : filterRuns(*m_runs, m_searchKeys, m_filter, m_clock()))
        runs.push_back((*m_runs)[index]);
    return runs;
}

void RunsViewModel::rebuildRows() {
    const auto &runs = *m_runs;
    const auto kept = filterRuns(runs, m_searchKeys, m_filter, m_clock());
    // Each run's section once, not once per section.
    std::vector<RunsSection> sections;
    sections.reserve(kept.size());
    for (const auto index : kept)
        sections.push_back(runsSectionOf(runs[index].status));
    std::vector<RunsListRow> rows;
    rows.reserve(kept.size() + std::size(allRunsSections));
    for (const RunsSection section : allRunsSections) {
        bool titled = false;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (sections[k] != section)
                continue;
            const RunSummary &run = runs[kept[k]];
            if (!titled) {
                RunsListRow title;
                title.kind = RunsListRow::Kind::section;
                title.section = section;
                rows.push_back(std::move(title));
            }
            RunsListRow row;
            row.firstInSection = !titled;
            titled = true;
            row.section = section;
            row.run = std::shared_ptr<const RunSummary>(m_runs, &run);
            row.revision = m_revisions[kept[k]];
            row.expanded = m_expandedRunIds.contains(run.runId);
            if (row.expanded) {
                const auto inspection = m_inspections.find(run.runId);
                const auto error = m_inspectionErrors.find(run.runId);
                if (inspection != m_inspections.end())
                    row.inspection = std::make_shared<const RunInspection>(inspection->second);
                if (error != m_inspectionErrors.end())
                    row.inspectionError = error->second;
                if (row.inspection)
                    row.nodesState = RunsListRow::NodesState::list;
                else if (row.inspectionError)
                    row.nodesState = RunsListRow::NodesState::error;
                else if (m_loadingInspectionRunIds.contains(run.runId))
                    row.nodesState = RunsListRow::NodesState::loading;
            }
            row.hijackBusy = m_hijackingRunId.has_value();
            row.hijackingThis = m_hijackingRunId == run.runId;
            rows.push_back(std::move(row));
        }
        if (titled)
            rows.back().lastInSection = true;
    }
    m_rows->setRows(std::move(rows));

    m_filteredCount = kept.size();
    const QString state = m_error                          ? QStringLiteral("error")
                          : (!kept.empty() || m_isLoading) ? QStringLiteral("list")
                                                           : QStringLiteral("empty");
    m_contentState = state;
    emit contentStateChanged();
}

void RunsViewModel::updateWorkflowOptions() {
    QStringList options = runsWorkflowOptions(m_workflowNames, m_filter.workflow);
    if (options == m_workflowOptions)
        return;
    m_workflowOptions = std::move(options);
    emit workflowOptionsChanged();
}

void RunsViewModel::setSearchText(const QString &text) {
    if (m_filter.searchText == text)
        return;
    m_filter.searchText = text;
    emit filtersChanged();
    rebuildRows();
}

void RunsViewModel::setStatusFilter(std::optional<RunStatus> status) {
    if (m_filter.status == status)
        return;
    m_filter.status = status;
    emit filtersChanged();
    rebuildRows();
}

void RunsViewModel::setWorkflowFilter(std::optional<QString> workflow) {
    if (m_filter.workflow == workflow)
        return;
    m_filter.workflow = std::move(workflow);
    updateWorkflowOptions();
    emit filtersChanged();
    rebuildRows();
}

void RunsViewModel::setDateFilter(RunsDateFilter filter) {
    if (m_filter.date == filter)
        return;
    m_filter.date = filter;
    emit filtersChanged();
    rebuildRows();
}

QStringList RunsViewModel::statusOptions() const {
    QStringList options{QStringLiteral("All Statuses")};
    for (const RunStatus status : RunStatuses::allCases)
        options.append(runStatusLabel(status));
    return options;
}

QStringList RunsViewModel::dateOptions() const {
    return {runsDateFilterTitle(RunsDateFilter::all), runsDateFilterTitle(RunsDateFilter::today),
            runsDateFilterTitle(RunsDateFilter::week), runsDateFilterTitle(RunsDateFilter::month)};
}

QString RunsViewModel::statusFilterLabel() const {
    return m_filter.status ? runStatusLabel(*m_filter.status) : QStringLiteral("All Statuses");
}

QString RunsViewModel::workflowFilterLabel() const {
    return m_filter.workflow ? *m_filter.workflow : QStringLiteral("All Workflows");
}

void RunsViewModel::chooseStatus(int index) {
    if (index <= 0)
        setStatusFilter(std::nullopt);
    else if (static_cast<std::size_t>(index) <= RunStatuses::allCases.size())
        setStatusFilter(RunStatuses::allCases[static_cast<std::size_t>(index - 1)]);
}

void RunsViewModel::chooseWorkflow(int index) {
    if (index <= 0)
        setWorkflowFilter(std::nullopt);
    else if (index <= m_workflowOptions.size())
        setWorkflowFilter(m_workflowOptions.at(index - 1));
}

void RunsViewModel::chooseDate(int index) {
    if (index >= 0 && index <= static_cast<int>(RunsDateFilter::month))
        setDateFilter(static_cast<RunsDateFilter>(index));
}

void RunsViewModel::clearFilters() {
    if (!m_filter.isActive())
        return;
    m_filter = RunsFilterState{};
    updateWorkflowOptions();
    emit filtersChanged();
    rebuildRows();
}

// --- Row operations ------------------------------------------------------

void RunsViewModel::toggleExpansion(const QString &runId) {
    const std::string id = runId.toStdString();
    if (m_expandedRunIds.erase(id)) {
        CategoryLogger::state().log(LogLevel::info, "RunsView collapsed row", {{"run_id", id}});
        rebuildRows();
        return;
    }
    m_expandedRunIds.insert(id);
    CategoryLogger::state().log(LogLevel::info, "RunsView expanded row", {{"run_id", id}});
    rebuildRows();
    if (!m_inspections.contains(id))
        loadInspection(id);
}

void RunsViewModel::loadNodes(const QString &runId) { loadInspection(runId.toStdString()); }

QCoro::Task<> RunsViewModel::loadInspection(std::string runId) {
    if (m_loadingInspectionRunIds.contains(runId) || !m_client)
        co_return;
    const quint64 generation = ++m_inspectionCounter;
    m_inspectionGenerations[runId] = generation;
    m_loadingInspectionRunIds.insert(runId);
    m_inspectionErrors.erase(runId);
    rebuildRows();
    QPointer self(this);
    auto result = co_await m_client->inspectRun(runId);
    if (!self)
        co_return;
    const auto current = self->m_inspectionGenerations.find(runId);
    if (current == self->m_inspectionGenerations.end() || current->second != generation)
        co_return; // the run left the list meanwhile
    if (result)
        self->m_inspections[runId] = std::move(*result);
    else
        self->m_inspectionErrors[runId] = describe(result.error());
    self->m_loadingInspectionRunIds.erase(runId);
    self->rebuildRows();
}

QCoro::Task<> RunsViewModel::reloadExpandedInspections() {
    const std::set<std::string> expanded = m_expandedRunIds;
    QPointer self(this);
    for (const auto &runId : expanded) {
        co_await loadInspection(runId);
        if (!self)
            co_return;
    }
}

void RunsViewModel::approve(const QString &runId) {
    const RunSummary *run = findRun(runId.toStdString());
    const auto inspection = run ? m_inspections.find(run->runId) : m_inspections.end();
    if (!run || inspection == m_inspections.end())
        return;
    const RunTask *task = pendingApprovalTask(inspection->second);
    if (task)
        approveTask(*run, *task);
}

QCoro::Task<> RunsViewModel::approveTask(RunSummary run, RunTask task) {
    QPointer self(this);
    const bool approved = co_await m_actions->decide(RunDecision::approve, run.runId, task.nodeId, task.iteration,
                                                     RunDecisionWording::run);
    if (!self || !approved)
        co_return;
    self->applyLocalStatus(run.runId, RunStatus::running);
    co_await self->reloadExpandedInspections();
    if (self)
        co_await self->loadRuns(false, false);
}

void RunsViewModel::requestDeny(const QString &runId) {
    const RunSummary *run = findRun(runId.toStdString());
    const auto inspection = run ? m_inspections.find(run->runId) : m_inspections.end();
    if (!run || inspection == m_inspections.end())
        return;
    if (const RunTask *task = pendingApprovalTask(inspection->second)) {
        const QString question =
            denyApprovalQuestion(&task->nodeId, task->iteration, QString::fromStdString(run->runId));
        if (m_pendingDeny.set(
                {RunConfirmationAction::denyGate, run->runId, task->nodeId, task->iteration, std::nullopt, question}))
            emit dialogsChanged();
    }
}

QString RunsViewModel::denyDialogMessage() const {
    return m_pendingDeny.message(denyApprovalQuestion(nullptr, std::nullopt, {}));
}

void RunsViewModel::confirmDeny() {
    std::optional<RunConfirmation> gate = m_pendingDeny.take();
    if (!gate)
        return;
    emit dialogsChanged();
    deny(std::move(*gate));
}

void RunsViewModel::dismissDeny() {
    if (m_pendingDeny.clear())
        emit dialogsChanged();
}

QCoro::Task<> RunsViewModel::deny(RunConfirmation gate) {
    QPointer self(this);
    const bool denied =
        co_await m_actions->decide(RunDecision::deny, gate.runId, gate.nodeId, gate.iteration, RunDecisionWording::run);
    if (!self || !denied)
        co_return;
    self->applyLocalStatus(gate.runId, RunStatus::failed);
    co_await self->reloadExpandedInspections();
    if (self)
        co_await self->loadRuns(false, false);
}

void RunsViewModel::requestCancel(const QString &runId) {
    const RunSummary *run = findRun(runId.toStdString());
    if (!run || isTerminalRunStatus(run->status))
        return;
    const QString question = QStringLiteral("Cancel run ") + shortRunId(run->runId) +
                             QStringLiteral("? This run is still active and will stop immediately.");
    if (m_pendingCancel.set({RunConfirmationAction::cancelRun, run->runId, {}, std::nullopt, std::nullopt, question}))
        emit dialogsChanged();
}

QString RunsViewModel::cancelDialogMessage() const {
    return m_pendingCancel.message(QStringLiteral("Cancel this run? It will stop immediately."));
}

void RunsViewModel::confirmCancel() {
    std::optional<RunConfirmation> cancellation = m_pendingCancel.take();
    if (!cancellation)
        return;
    emit dialogsChanged();
    cancel(std::move(cancellation->runId));
}

void RunsViewModel::dismissCancel() {
    if (m_pendingCancel.clear())
        emit dialogsChanged();
}

QCoro::Task<> RunsViewModel::cancel(std::string runId) {
    QPointer self(this);
    const bool cancelled = co_await m_actions->cancel(runId);
    if (!self || !cancelled)
        co_return;
    self->applyLocalStatus(runId, RunStatus::cancelled);
    co_await self->loadRuns(false, false);
}

void RunsViewModel::startHijack(const QString &runId) {
    if (m_hijackingRunId || !m_actions->terminalAvailable())
        return;
    if (const RunSummary *run = findRun(runId.toStdString()))
        hijack(*run);
}

QCoro::Task<> RunsViewModel::hijack(RunSummary run) {
    if (m_hijackingRunId || !m_client || !m_actions->terminalAvailable())
        co_return;
    m_hijackingRunId = run.runId;
    rebuildRows();
    QPointer self(this);
    const auto launch = co_await m_actions->hijack(run.runId, HijackHandoff::announced);
    if (!self)
        co_return;
    if (launch)
        launch->open();
    self->m_hijackingRunId.reset();
    self->rebuildRows();
}

void RunsViewModel::openLiveChat(const QString &runId, const QString &nodeId) {
    const RunSummary *run = findRun(runId.toStdString());
    if (!run || !m_onOpenLiveChat)
        return;
    m_onOpenLiveChat(*run, nodeId.isEmpty() ? std::nullopt : std::optional<QString>(nodeId));
}

void RunsViewModel::openInspector(const QString &runId) {
    if (const RunSummary *run = findRun(runId.toStdString()); run && m_onOpenRunInspector)
        m_onOpenRunInspector(*run);
}

int RunsViewModel::runRowFrom(int index, int step) const {
    const auto &rows = m_rows->rows();
    if (step == 0)
        return index;
    const int count = int(rows.size());
    const int delta = step > 0 ? 1 : -1;
    for (int i = std::clamp(index, -1, count) + delta; i >= 0 && i < count; i += delta)
        if (rows[size_t(i)].kind == RunsListRow::Kind::run)
            return i;
    return index;
}

QVariant RunsViewModel::runRowForKey(int index, int key, int modifiers) const {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return {};
    std::vector<int> runRows;
    const auto &rows = m_rows->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == RunsListRow::Kind::run)
            runRows.push_back(int(i));
    const auto at = std::find(runRows.begin(), runRows.end(), index);
    const int current = at == runRows.end() ? -1 : int(at - runRows.begin());
    const auto target = keyboardListTarget(current, int(runRows.size()), *move);
    return target ? runRows[std::size_t(*target)] : index;
}

void RunsViewModel::activateRun(const QString &runId) {
    if (m_onOpenRunInspector)
        openInspector(runId);
    else
        toggleExpansion(runId);
}

void RunsViewModel::openSnapshots(const QString &runId) {
    if (const RunSummary *run = findRun(runId.toStdString()); run && m_onOpenRunSnapshots)
        m_onOpenRunSnapshots(*run);
}

// --- Live stream and polling --------------------------------------------

void RunsViewModel::stopStreaming() {
    ++m_streamToken;
    if (auto cancel = std::exchange(m_cancelStream, {}))
        cancel();
    stopPolling();
}

void RunsViewModel::stopPolling() {
    m_pollingRunning = false;
    ++m_pollToken;
}

QCoro::Task<> RunsViewModel::runStreamLoop(int token) {
    QPointer self(this);
    for (;;) {
        if (!self || token != self->m_streamToken || !self->m_client)
            co_return;
        auto stream = std::make_shared<GatewayStream<SSEEvent>>(self->m_client->streamRunEvents("all-runs"));
        self->m_cancelStream = [weak = std::weak_ptr(stream)] {
            if (auto open = weak.lock())
                open->cancel();
        };
        bool received = false;
        for (;;) {
            auto element = co_await stream->next();
            if (!self || token != self->m_streamToken)
                co_return;
            if (!element)
                break;
            if (!*element)
                continue; // the stream's own error: it ends next
            received = self->handleStreamMessage(**element) || received;
        }
        if (!received) {
            self->startPollingFallback();
            co_return;
        }
        co_await QCoro::sleepFor(self->m_reconnectInterval);
    }
}

bool RunsViewModel::handleStreamMessage(const SSEEvent &message) {
    // Only an event that decodes, with a run id, is a sign of life: a stream
    // of junk must not read as live for ever and keep polling away.
    const auto event = decodeRunStreamEvent(message.data);
    if (!event)
        return false;
    setStreamMode(QStringLiteral("live"));
    stopPolling();
    m_didShowPollingMessage = false;
    std::vector<RunSummary> runs = *m_runs;
    const auto inserted = applyRunStreamEvent(runs, *event);
    if (runs != *m_runs) {
        setRuns(std::move(runs));
        rebuildRows();
    }
    if (inserted)
        refreshStreamedRun(*inserted);
    else if (m_expandedRunIds.contains(event->runId) && event->kind() == "nodewaitingapproval")
        loadInspection(event->runId);
    return true;
}

QCoro::Task<> RunsViewModel::refreshStreamedRun(std::string runId) {
    if (!m_client)
        co_return;
    QPointer self(this);
    auto result = co_await m_client->inspectRun(runId);
    if (!self)
        co_return;
    if (!result) {
        co_await self->loadRuns(false, false);
        co_return;
    }
    std::vector<RunSummary> runs = *self->m_runs;
    const auto row = std::find_if(runs.begin(), runs.end(), [&](const RunSummary &r) { return r.runId == runId; });
    if (row != runs.end()) {
        *row = result->run;
        self->setRuns(std::move(runs));
    }
    self->m_inspections[runId] = std::move(*result);
    self->rebuildRows();
}

void RunsViewModel::startPollingFallback() {
    if (m_pollingRunning)
        return;
    setStreamMode(QStringLiteral("polling"));
    if (!m_didShowPollingMessage) {
        setActionMessage(QStringLiteral("Live stream unavailable. Polling every 5 seconds."),
                         GUINotificationLevel::warning);
        m_didShowPollingMessage = true;
    }
    m_pollingRunning = true;
    pollLoop(++m_pollToken);
}

QCoro::Task<> RunsViewModel::pollLoop(int token) {
    QPointer self(this);
    auto stillPolling = [&] { return self && token == self->m_pollToken && self->m_pollingRunning; };
    while (stillPolling()) {
        co_await QCoro::sleepFor(self->m_pollInterval);
        if (!stillPolling())
            co_return;
        co_await self->loadRuns(false, false);
    }
}

} // namespace Quenlark
