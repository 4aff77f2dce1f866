#include "workflows/WorkflowsViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "models/WorkflowStatus.h"
#include "workflows/WorkflowAppSection.h"
#include "workflows/WorkflowDoctorSection.h"
#include "workflows/WorkflowLaunchSection.h"
#include "workflows/WorkflowRunsSection.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsPresentation.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdlib>

namespace Quenlark {

namespace {

constexpr std::array<WorkflowDetailTab, 5> allTabs{WorkflowDetailTab::source, WorkflowDetailTab::imports,
                                                   WorkflowDetailTab::runs, WorkflowDetailTab::app,
                                                   WorkflowDetailTab::launch};

QString titleOf(WorkflowDetailTab tab) {
    switch (tab) {
    case WorkflowDetailTab::source: return QStringLiteral("Workflow");
    case WorkflowDetailTab::imports: return QStringLiteral("Imports");
    case WorkflowDetailTab::runs: return QStringLiteral("Runs");
    case WorkflowDetailTab::app: return QStringLiteral("App");
    case WorkflowDetailTab::launch: return QStringLiteral("Launch");
    }
    return {};
}

} // namespace

WorkflowsViewModel::WorkflowsViewModel(QuenlarkClient *client, Callbacks callbacks,
                                       std::optional<std::string> initialWorkflowID, Clock clock, QObject *parent)
    : QObject(parent), m_client(client), m_initialWorkflowID(std::move(initialWorkflowID)),
      m_rows(WorkflowListRow::roleNames(), &WorkflowListRow::roleData) {
    const WorkflowSectionContext context{m_client, &m_selected};
    m_source = new WorkflowSourceSection(
        context, [this] { scheduleLoad(); }, this);
    m_launch = new WorkflowLaunchSection(
        context,
        {std::move(callbacks.runStarted), std::move(callbacks.openLiveRun),
         [this](const std::string &workflowId, RunStatus status) { recordRunStatus(workflowId, status); }},
        this);
    m_doctor = new WorkflowDoctorSection(context, this);
    m_runs = new WorkflowRunsSection(
        context, clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
        std::move(callbacks.openRunInspect), this);
    m_app = new WorkflowAppSection(context, this);
    // The badges of the Imports and Runs tabs and the App tab's offer.
    connect(m_source, &WorkflowSourceSection::importsListed, this, &WorkflowsViewModel::tabsChanged);
    connect(m_runs, &WorkflowRunsSection::listed, this, &WorkflowsViewModel::tabsChanged);
    connect(m_app, &WorkflowAppSection::offerChanged, this, &WorkflowsViewModel::followAppOffer);
    // The editor's language follows the selected workflow's path.
    connect(this, &WorkflowsViewModel::selectionChanged, m_source, &WorkflowSourceSection::selectionChanged);
}

// The sections go first: each reads the selection until it is gone.
WorkflowsViewModel::~WorkflowsViewModel() {
    delete m_app;
    delete m_runs;
    delete m_doctor;
    delete m_launch;
    delete m_source;
}

void WorkflowsViewModel::disappear() { m_source->teardownNeovimSessions(); }

// ---- list and selection ----

QString WorkflowsViewModel::emptyMessage() const {
    return !m_isLoading && m_workflows.empty() ? QStringLiteral("No workflows found") : QString();
}

int WorkflowsViewModel::selectedRow() const {
    if (!m_selected)
        return -1;
    for (std::size_t i = 0; i < m_workflows.size(); ++i)
        if (m_workflows[i].id == m_selected->id)
            return static_cast<int>(i);
    return -1;
}

QVariantMap WorkflowsViewModel::header() const {
    if (!m_selected)
        return {};
    QVariantMap header{{QStringLiteral("name"), qs(m_selected->name)},
                       {QStringLiteral("path"), qs(m_selected->normalizedRelativePath().value_or(std::string()))},
                       {QStringLiteral("statusText"), QString()},
                       {QStringLiteral("statusColor"), QStringLiteral("textTertiary")},
                       {QStringLiteral("lastRunText"), QString()},
                       {QStringLiteral("lastRunSymbol"), QString()},
                       {QStringLiteral("lastRunColor"), QStringLiteral("textTertiary")}};
    if (m_selected->status) {
        header[QStringLiteral("statusText")] = qs(WorkflowStatuses::rawValue(*m_selected->status));
        header[QStringLiteral("statusColor")] = qs(workflowStatusBadgeColorName(*m_selected->status));
    }
    if (const auto it = m_lastRunStatus.find(m_selected->id); it != m_lastRunStatus.end()) {
        header[QStringLiteral("lastRunText")] = QStringLiteral("last: ") + qs(RunStatuses::label(it->second));
        header[QStringLiteral("lastRunSymbol")] = qs(runStatusSymbol(it->second));
        header[QStringLiteral("lastRunColor")] = qs(workflowRunStatusColorName(it->second));
    }
    return header;
}

QString WorkflowsViewModel::tabTitle() const { return titleOf(m_tab); }

QVariantList WorkflowsViewModel::tabs() const {
    QVariantList out;
    for (const auto tab : allTabs) {
        if (tab == WorkflowDetailTab::app && !m_app->offered())
            continue;
        QString badge;
        if (tab == WorkflowDetailTab::imports && !m_source->importedFiles().empty())
            badge = QString::number(m_source->importedFiles().size());
        if (tab == WorkflowDetailTab::runs && !m_runs->runs().empty())
            badge = QString::number(m_runs->runs().size());
        out.push_back(
            QVariantMap{{QStringLiteral("title"), titleOf(tab)},
                        {QStringLiteral("objectName"), QStringLiteral("workflows.tab.") + titleOf(tab).toLower()},
                        {QStringLiteral("badge"), badge}});
    }
    return out;
}

void WorkflowsViewModel::setTab(const QString &title) {
    for (const auto tab : allTabs)
        if (titleOf(tab) == title && tab != m_tab) {
            if (tab == WorkflowDetailTab::app && !m_app->offered())
                return;
            m_tab = tab;
            emit tabChanged();
            m_app->setShown(m_tab == WorkflowDetailTab::app);
        }
}

void WorkflowsViewModel::followAppOffer() {
    if (!m_app->offered() && m_tab == WorkflowDetailTab::app) {
        m_tab = WorkflowDetailTab::source;
        emit tabChanged();
        m_app->setShown(false);
    }
    emit tabsChanged();
}

void WorkflowsViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    emit busyChanged();
    emit listChanged(); // the empty text shows only once loading ends
}

void WorkflowsViewModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void WorkflowsViewModel::publishRows() {
    std::vector<WorkflowListRow> rows;
    for (const auto &workflow : m_workflows) {
        const auto it = m_lastRunStatus.find(workflow.id);
        rows.push_back({workflow, it == m_lastRunStatus.end() ? std::nullopt : std::optional(it->second),
                        isSelected(workflow.id)});
    }
    m_rows.setRows(std::move(rows));
    emit listChanged();
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflows() {
    const std::int64_t generation = ++m_loadGeneration;
    setLoading(true);
    setError(std::nullopt);
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->listWorkflows();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (!result) {
        // The list, the statuses and the selection stay as they were.
        self->setError(describe(result.error()));
        self->setLoading(false);
        co_return;
    }
    self->m_workflows = std::move(*result);
    self->publishRows();
    co_await self->loadLastRunStatuses(self->m_workflows, generation);
    if (!self || generation != self->m_loadGeneration)
        co_return;
    const auto &list = self->m_workflows;
    bool selectedInitial = false;
    if (!self->m_didApplyInitialSelection && self->m_initialWorkflowID) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Workflow &w) { return w.id == *self->m_initialWorkflowID; });
        if (found != list.end()) {
            self->m_didApplyInitialSelection = true;
            selectedInitial = true;
            self->selectWorkflow(*found);
        }
    }
    if (!selectedInitial && self->m_selected) {
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const Workflow &w) { return w.id == self->m_selected->id; });
        if (found != list.end()) {
            self->m_selected = *found;
        } else {
            // The selected workflow is gone: its launch side and front-end go
            // with it; the texts, imports, runs and tab stay until the next
            // selection.
            self->m_selected.reset();
            self->m_launch->forget();
            self->m_doctor->forget();
            // Its front-end too: the state, and the server if it runs.
            self->m_app->reset();
        }
        emit self->selectionChanged();
    }
    self->publishRows();
    self->setLoading(false);
}

QCoro::Task<void> WorkflowsViewModel::loadLastRunStatuses(std::vector<Workflow> workflows, std::int64_t generation) {
    if (workflows.empty()) {
        m_lastRunStatus.clear();
        co_return;
    }
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto pending = client->listRuns();
    auto result = co_await std::move(pending);
    if (!self || generation != self->m_loadGeneration || !result)
        co_return; // a failed runs request keeps the statuses
    self->m_lastRunStatus = lastRunStatuses(workflows, *result);
}

void WorkflowsViewModel::scheduleLoad() { loadWorkflows(); }

void WorkflowsViewModel::requestSelect(const QString &id) {
    const std::string wanted = id.toStdString();
    const auto found =
        std::find_if(m_workflows.begin(), m_workflows.end(), [&](const Workflow &w) { return w.id == wanted; });
    if (found == m_workflows.end())
        return;
    if (m_source->hasUnsavedChanges()) {
        m_pendingWorkflow = *found;
        m_showUnsavedAlert = true;
        emit unsavedAlertChanged();
        return;
    }
    selectWorkflow(*found);
}

void WorkflowsViewModel::selectAdjacent(int delta) {
    if (delta == 0)
        return;
    const auto move = delta > 0 ? KeyboardListMove::pageDown : KeyboardListMove::pageUp;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_workflows.size()), move, std::abs(delta)))
        requestSelect(qs(m_workflows[static_cast<std::size_t>(*row)].id));
}

bool WorkflowsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedRow(), static_cast<int>(m_workflows.size()), *move))
        requestSelect(qs(m_workflows[static_cast<std::size_t>(*row)].id));
    return true;
}

void WorkflowsViewModel::selectWorkflow(const Workflow &workflow) {
    m_selected = workflow;
    m_launch->reset();
    m_doctor->reset();
    m_source->reset(workflow);
    m_runs->reset(); // an earlier workflow's runs answer is stale now
    m_app->reset();
    m_tab = WorkflowDetailTab::source;
    m_app->setShown(false);
    publishRows();
    emit selectionChanged();
    emit tabChanged();
    emit tabsChanged();
    loadWorkflowDetails(workflow);
}

QCoro::Task<void> WorkflowsViewModel::loadWorkflowDetails(Workflow workflow) {
    QPointer self(this);
    if (++m_detailLoadsRunning == 1)
        emit busyChanged();
    co_await m_launch->loadGraph(workflow);
    if (!self)
        co_return;
    co_await self->m_source->load(workflow);
    if (!self)
        co_return;
    // The runs load reads the selection itself; only this workflow's own.
    if (self->isSelected(workflow.id))
        co_await self->m_runs->load();
    if (!self)
        co_return;
    co_await self->m_app->load(workflow);
    if (self && --self->m_detailLoadsRunning == 0)
        emit self->busyChanged();
}

void WorkflowsViewModel::discardAndSwitch() {
    m_showUnsavedAlert = false;
    if (m_pendingWorkflow) {
        const Workflow next = *m_pendingWorkflow;
        m_pendingWorkflow.reset();
        m_source->clearSaveError();
        selectWorkflow(next);
    }
    emit unsavedAlertChanged();
}

void WorkflowsViewModel::cancelPendingSwitch() {
    m_showUnsavedAlert = false;
    m_pendingWorkflow.reset();
    emit unsavedAlertChanged();
}

QString WorkflowsViewModel::unsavedAlertMessage() const {
    return QStringLiteral("You have unsaved changes to %1 file(s). Discard them?").arg(m_source->unsavedFileCount());
}

QVariantMap WorkflowsViewModel::lastRun() const {
    if (!m_selected)
        return {};
    const auto it = m_lastRunStatus.find(m_selected->id);
    if (it == m_lastRunStatus.end())
        return {};
    return {{QStringLiteral("text"), QStringLiteral("Last run: ") + qs(RunStatuses::label(it->second))},
            {QStringLiteral("symbol"), qs(runStatusSymbol(it->second))},
            {QStringLiteral("color"), qs(workflowRunStatusColorName(it->second))}};
}

// A launch's outcome shows on its row and in the header at once.
void WorkflowsViewModel::recordRunStatus(const std::string &workflowId, RunStatus status) {
    m_lastRunStatus[workflowId] = status;
    publishRows();
}

} // namespace Quenlark
