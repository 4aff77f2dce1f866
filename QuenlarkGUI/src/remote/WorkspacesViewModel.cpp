#include "remote/WorkspacesViewModel.h"

#include "bridge/ShapeRows.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "remote/WorkspacesPresentation.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

QString text(const std::string &value) { return QString::fromStdString(value); }
QString text(const std::optional<std::string> &value) { return value ? text(*value) : QString(); }

const QString workspacesModeName = QStringLiteral("Workspaces");
const QString snapshotsModeName = QStringLiteral("Snapshots");

} // namespace

WorkspacesViewModel::WorkspacesViewModel(QuenlarkClient *client, RemoteModeStatus *remote, QObject *parent)
    : QObject(parent), m_client(client), m_remote(remote) {
    if (m_remote)
        connect(m_remote, &RemoteModeStatus::changed, this, &WorkspacesViewModel::onRemoteChanged);
    m_lastPhase = phase();
    // The provider's workspaces changing reload the workspaces tab.
    if (client)
        connect(client, &QuenlarkClient::remoteRowsChanged, this, [this](const QString &table) {
            if (m_mode == Mode::workspaces && table == QLatin1String(RemoteTable::workspaces) && !bootBlocked())
                load();
        });
}

WorkspacesViewModel::~WorkspacesViewModel() = default;

RemoteModePhase WorkspacesViewModel::phase() const { return m_remote ? m_remote->phase() : RemoteModePhase::disabled; }

QString WorkspacesViewModel::selectedModeName() const {
    return m_mode == Mode::snapshots ? snapshotsModeName : workspacesModeName;
}

QStringList WorkspacesViewModel::modes() const { return {workspacesModeName, snapshotsModeName}; }

bool WorkspacesViewModel::bootBlocked() const {
    return isRemoteBootBlocked(m_remote && m_remote->isRemoteFeatureEnabled(), phase());
}

QString WorkspacesViewModel::bootTitle() const { return workspacesBootPanelText(phase()).title; }
QString WorkspacesViewModel::bootSubtitle() const { return workspacesBootPanelText(phase()).subtitle; }
bool WorkspacesViewModel::showsCancelBoot() const { return bootBlocked() && phase() == RemoteModePhase::stalledBoot; }
bool WorkspacesViewModel::reconnecting() const { return phase() == RemoteModePhase::reconnecting; }

QVariantList WorkspacesViewModel::workspaceRows() const {
    std::vector<RemoteWorkspaceTab> tabs;
    if (m_remote)
        tabs = m_remote->openWorkspaceTabs();
    const bool tabPhase = workspaceRemoteTabPhase(phase());
    QVariantList rows;
    for (const auto &workspace : m_workspaces) {
        const auto mark = workspaceStatusSymbol(workspace.status);
        const bool tabOpen = std::any_of(tabs.begin(), tabs.end(), [&](const RemoteWorkspaceTab &tab) {
            return tab.workspaceId.toStdString() == workspace.id;
        });
        const QString id = text(workspace.id);
        rows.push_back(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("objectName"), QStringLiteral("workspace.row.") + id},
                                   {QStringLiteral("name"), text(workspace.name)},
                                   {QStringLiteral("status"), text(workspace.status)},
                                   {QStringLiteral("hasStatus"), workspace.status.has_value()},
                                   {QStringLiteral("statusColor"), workspaceStatusColor(workspace.status)},
                                   {QStringLiteral("createdAt"), text(workspace.createdAt)},
                                   {QStringLiteral("symbol"), mark.symbol},
                                   {QStringLiteral("symbolColor"), mark.symbolColor},
                                   {QStringLiteral("busy"), m_actionInFlight.contains(workspace.id)},
                                   {QStringLiteral("selected"), m_selectedWorkspaceId == workspace.id},
                                   {QStringLiteral("showsOpen"), tabPhase && !tabOpen},
                                   {QStringLiteral("canSuspend"), workspaceCanSuspend(workspace.status)},
                                   {QStringLiteral("canResume"), workspaceCanResume(workspace.status)}});
    }
    return rows;
}

QVariantList WorkspacesViewModel::snapshotRows() const {
    QVariantList rows;
    for (const auto &snapshot : m_snapshots) {
        const QString id = text(snapshot.id);
        rows.push_back(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("objectName"), QStringLiteral("workspace.snapshot.") + id},
            {QStringLiteral("title"), snapshot.name ? text(*snapshot.name) : id},
            {QStringLiteral("workspaceLine"), QStringLiteral("Workspace: ") + shortWorkspaceId(snapshot.workspaceId)},
            {QStringLiteral("createdAt"), text(snapshot.createdAt)},
            {QStringLiteral("hasWorkspace"), !text(snapshot.workspaceId).trimmed().isEmpty()},
            {QStringLiteral("busy"), m_actionInFlight.contains(snapshot.id)}});
    }
    return rows;
}

QString WorkspacesViewModel::emptyMessage() const {
    if (m_mode == Mode::snapshots)
        return m_snapshots.empty() && !m_isLoading ? QStringLiteral("No snapshots") : QString();
    return m_workspaces.empty() && !m_isLoading ? QStringLiteral("No workspaces") : QString();
}

QString WorkspacesViewModel::emptySymbol() const {
    return m_mode == Mode::snapshots ? QStringLiteral("camera") : QStringLiteral("desktopcomputer");
}

void WorkspacesViewModel::setNewName(const QString &name) {
    if (m_newName == name)
        return;
    m_newName = name;
    emit stateChanged();
}

void WorkspacesViewModel::setError(std::optional<QString> error) {
    m_error = std::move(error);
    emit stateChanged();
}

const Workspace *WorkspacesViewModel::workspaceById(const std::string &id) const {
    for (const auto &workspace : m_workspaces)
        if (workspace.id == id)
            return &workspace;
    return nullptr;
}

const WorkspaceSnapshot *WorkspacesViewModel::snapshotById(const std::string &id) const {
    for (const auto &snapshot : m_snapshots)
        if (snapshot.id == id)
            return &snapshot;
    return nullptr;
}

QCoro::Task<void> WorkspacesViewModel::load() {
    const std::int64_t generation = ++m_loadGeneration;
    const Mode mode = m_mode;
    m_isLoading = true;
    m_error.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    if (mode == Mode::snapshots) {
        auto pending = client->listWorkspaceSnapshots();
        auto result = co_await std::move(pending);
        if (!self || generation != self->m_loadGeneration)
            co_return;
        if (!result) {
            self->m_error = describe(result.error());
        } else {
            if (self->m_mode != mode)
                co_return;
            self->m_snapshots = std::move(*result);
        }
    } else {
        auto pending = client->listWorkspaces();
        auto result = co_await std::move(pending);
        if (!self || generation != self->m_loadGeneration)
            co_return;
        if (!result) {
            self->m_error = describe(result.error());
        } else {
            if (self->m_mode != mode)
                co_return;
            self->m_workspaces = std::move(*result);
            if (self->m_selectedWorkspaceId && !self->workspaceById(*self->m_selectedWorkspaceId))
                self->m_selectedWorkspaceId.reset();
        }
    }
    self->m_isLoading = false;
    emit self->stateChanged();
}

QCoro::Task<void> WorkspacesViewModel::firstLoad() {
    if (bootBlocked()) {
        m_isLoading = false;
        emit stateChanged();
        co_return;
    }
    co_await load();
}

void WorkspacesViewModel::appear() { firstLoad(); }

void WorkspacesViewModel::scheduleLoad() { load(); }

void WorkspacesViewModel::selectMode(const QString &mode) {
    selectMode(mode == snapshotsModeName ? Mode::snapshots : Mode::workspaces);
}

void WorkspacesViewModel::selectMode(Mode mode) {
    m_mode = mode;
    if (mode == Mode::workspaces)
        m_snapshots.clear();
    else
        m_workspaces.clear();
    emit stateChanged();
    if (!bootBlocked())
        load();
}

void WorkspacesViewModel::onRemoteChanged() {
    const RemoteModePhase now = phase();
    const bool changedPhase = m_lastPhase != now;
    const bool sessionEnded = m_lastPhase && isRemoteShellPhase(*m_lastPhase) && !isRemoteShellPhase(now);
    m_lastPhase = now;
    if (sessionEnded) {
        // The rows and their actions belonged to the session that ended
        // (signed out, denied, failed): they go at once, the loads still
        // under way for it drop, and the local list takes their place.
        ++m_loadGeneration;
        m_workspaces.clear();
        m_snapshots.clear();
        m_actionInFlight.clear();
        m_pendingDelete.clear();
        m_selectedWorkspaceId.reset();
        m_isLoading = false;
    }
    emit stateChanged(); // the gate, the banner and the cloud buttons follow the controller
    if (changedPhase && (now == RemoteModePhase::active || now == RemoteModePhase::reconnecting))
        load();
    else if (sessionEnded && !bootBlocked())
        load();
}

void WorkspacesViewModel::toggleCreateForm() {
    m_showCreate = !m_showCreate;
    emit stateChanged();
}

void WorkspacesViewModel::cancelCreate() {
    m_showCreate = false;
    m_newName.clear();
    emit stateChanged();
}

QCoro::Task<void> WorkspacesViewModel::performCreate() {
    QPointer client = m_client;
    if (!client)
        co_return;
    m_isCreating = true;
    emit stateChanged();
    QPointer self(this);
    auto pending = client->createWorkspace(m_newName.toStdString(), std::nullopt);
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (!result) {
        self->m_error = describe(result.error());
        self->m_isCreating = false;
        emit self->stateChanged();
        co_return;
    }
    self->m_newName.clear();
    self->m_showCreate = false;
    emit self->stateChanged();
    co_await self->load();
    if (!self)
        co_return;
    self->m_isCreating = false;
    emit self->stateChanged();
}

void WorkspacesViewModel::submitCreate() {
    if (canSubmitCreate())
        performCreate();
}

void WorkspacesViewModel::finishAction(const std::string &id) {
    m_actionInFlight.erase(id);
    emit stateChanged();
}

void WorkspacesViewModel::recordActionFailure(const QString &description, const std::string &id) {
    m_error = description;
    finishAction(id);
}

bool WorkspacesViewModel::beginRowAction(const std::string &id) {
    if (!m_client)
        return false;
    m_actionInFlight.insert(id);
    emit stateChanged();
    return true;
}

QCoro::Task<void> WorkspacesViewModel::rowAction(std::string id, QCoro::Task<std::expected<void, CallError>> call) {
    QPointer self(this);
    auto result = co_await std::move(call);
    if (!self)
        co_return;
    if (!result) {
        self->recordActionFailure(describe(result.error()), id);
        co_return;
    }
    co_await self->load();
    if (self)
        self->finishAction(id);
}

namespace {

// A client call whose value the screen drops.
template <typename T>
QCoro::Task<std::expected<void, CallError>> dropValue(QCoro::Task<std::expected<T, CallError>> call) {
    auto result = co_await std::move(call);
    if (!result)
        co_return std::unexpected(result.error());
    co_return std::expected<void, CallError>();
}

} // namespace

QCoro::Task<void> WorkspacesViewModel::performSuspend(Workspace workspace) {
    if (beginRowAction(workspace.id))
        co_await rowAction(workspace.id, m_client->suspendWorkspace(workspace.id));
}

QCoro::Task<void> WorkspacesViewModel::performResume(Workspace workspace) {
    if (beginRowAction(workspace.id))
        co_await rowAction(workspace.id, m_client->resumeWorkspace(workspace.id));
}

QCoro::Task<void> WorkspacesViewModel::performFork(Workspace workspace) {
    if (beginRowAction(workspace.id))
        co_await rowAction(workspace.id, dropValue(m_client->forkWorkspace(workspace.id, std::nullopt)));
}

QCoro::Task<void> WorkspacesViewModel::performSnapshot(Workspace workspace) {
    if (beginRowAction(workspace.id))
        co_await rowAction(workspace.id,
                           dropValue(m_client->createWorkspaceSnapshot(workspace.id, newSnapshotName(workspace))));
}

QCoro::Task<void> WorkspacesViewModel::performDelete(Workspace workspace) {
    if (beginRowAction(workspace.id))
        co_await rowAction(workspace.id, m_client->deleteWorkspace(workspace.id));
}

QCoro::Task<void> WorkspacesViewModel::performDeleteSnapshot(WorkspaceSnapshot snapshot) {
    if (beginRowAction(snapshot.id))
        co_await rowAction(snapshot.id, m_client->deleteWorkspaceSnapshot(snapshot.id));
}

QCoro::Task<void> WorkspacesViewModel::performRestore(WorkspaceSnapshot snapshot) {
    QPointer client = m_client;
    if (!client)
        co_return;
    m_actionInFlight.insert(snapshot.id);
    emit stateChanged();
    QPointer self(this);
    auto pending = client->createWorkspace(restoredWorkspaceName(snapshot), snapshot.id);
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (!result) {
        self->recordActionFailure(describe(result.error()), snapshot.id);
        co_return;
    }
    // Straight to the workspace tab with the new workspace first: no reload.
    self->m_mode = Mode::workspaces;
    self->m_selectedWorkspaceId = result->id;
    upsertWorkspace(self->m_workspaces, *result);
    self->finishAction(snapshot.id);
}

QCoro::Task<void> WorkspacesViewModel::performOpenSnapshotWorkspace(WorkspaceSnapshot snapshot) {
    QPointer client = m_client;
    if (!client)
        co_return;
    const std::string workspaceId = text(snapshot.workspaceId).trimmed().toStdString();
    if (workspaceId.empty()) {
        setError(QStringLiteral("Cannot open snapshot workspace: missing workspace id"));
        co_return;
    }
    m_actionInFlight.insert(snapshot.id);
    emit stateChanged();
    QPointer self(this);
    auto pending = client->viewWorkspace(workspaceId);
    auto result = co_await std::move(pending);
    if (!self)
        co_return;
    if (!result) {
        self->recordActionFailure(describe(result.error()), snapshot.id);
        co_return;
    }
    self->m_mode = Mode::workspaces;
    self->m_selectedWorkspaceId = result->id;
    upsertWorkspace(self->m_workspaces, *result);
    self->finishAction(snapshot.id);
}

void WorkspacesViewModel::startWorkspaceAction(const QString &action, const QString &workspaceId) {
    const Workspace *found = workspaceById(workspaceId.toStdString());
    if (!found || m_actionInFlight.contains(found->id))
        return;
    Workspace workspace = *found; // the row as it was when pressed
    if (action == u"suspend")
        performSuspend(std::move(workspace));
    else if (action == u"resume")
        performResume(std::move(workspace));
    else if (action == u"fork")
        performFork(std::move(workspace));
    else if (action == u"snapshot")
        performSnapshot(std::move(workspace));
}

void WorkspacesViewModel::startSnapshotAction(const QString &action, const QString &snapshotId) {
    const WorkspaceSnapshot *found = snapshotById(snapshotId.toStdString());
    if (!found || m_actionInFlight.contains(found->id))
        return;
    WorkspaceSnapshot snapshot = *found;
    if (action == u"restore")
        performRestore(std::move(snapshot));
    else if (action == u"open")
        performOpenSnapshotWorkspace(std::move(snapshot));
}

void WorkspacesViewModel::requestDeleteWorkspace(const QString &workspaceId) {
    if (m_pendingDelete.set({WorkspacesDeleteQuestion::Kind::workspace, workspaceId.toStdString()}))
        emit stateChanged();
}

void WorkspacesViewModel::requestDeleteSnapshot(const QString &snapshotId) {
    if (m_pendingDelete.set({WorkspacesDeleteQuestion::Kind::snapshot, snapshotId.toStdString()}))
        emit stateChanged();
}

std::optional<std::string> WorkspacesViewModel::takeDelete(WorkspacesDeleteQuestion::Kind kind) {
    if (!asksToDelete(kind))
        return std::nullopt;
    std::optional<WorkspacesDeleteQuestion> question = m_pendingDelete.take();
    emit stateChanged();
    return std::move(question->id);
}

void WorkspacesViewModel::confirmDeleteWorkspace() {
    const auto target = takeDelete(WorkspacesDeleteQuestion::Kind::workspace);
    if (!target)
        return;
    Workspace workspace;
    if (const Workspace *found = workspaceById(*target))
        workspace = *found;
    workspace.id = *target;
    performDelete(std::move(workspace));
}

void WorkspacesViewModel::confirmDeleteSnapshot() {
    const auto target = takeDelete(WorkspacesDeleteQuestion::Kind::snapshot);
    if (!target)
        return;
    WorkspaceSnapshot snapshot;
    if (const WorkspaceSnapshot *found = snapshotById(*target))
        snapshot = *found;
    snapshot.id = *target;
    performDeleteSnapshot(std::move(snapshot));
}

void WorkspacesViewModel::dismissDeleteDialogs() {
    if (m_pendingDelete.clear())
        emit stateChanged();
}

void WorkspacesViewModel::openRemoteTab(const QString &workspaceId) {
    const Workspace *workspace = workspaceById(workspaceId.toStdString());
    if (!workspace || !m_remote)
        return;
    WorkspaceRow row;
    row.workspaceId = workspace->id;
    row.name = workspace->name;
    row.status = "active";
    m_remote->openWorkspaceTab(row);
    emit stateChanged();
}

void WorkspacesViewModel::cancelBoot() {
    if (m_remote)
        m_remote->cancelBoot();
}

} // namespace Quenlark
