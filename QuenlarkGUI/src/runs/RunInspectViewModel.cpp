#include "runs/RunInspectViewModel.h"

#include "foundation/DateFormatters.h"
#include "foundation/RowListModel.h"
#include "gateway/CallErrorText.h"
#include "notifications/AppNotifications.h"
#include "runkit/RunActions.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsListRow.h"

#include <QDateTime>
#include <QTimer>

namespace Quenlark {

namespace {

const QString inspectorTitle = QStringLiteral("Run Inspector");

enum TaskRole {
    IndexRole = Qt::UserRole + 1,
    TaskIdRole,
    NodeIdRole,
    TitleRole,
    MetaLineRole,
    StateRole,
    StateTextRole,
    SymbolRole,
    ColorRole,
    SlugRole,
    SelectedRole,
    ConnectorRole,
};

QString timestampText(std::int64_t ms) {
    return QString::fromStdString(DateFormatters::dateTimeSecondsFormatter().string(dateFromMilliseconds(ms)));
}

QString relativeText(std::int64_t ms, std::int64_t nowMs) {
    return QString::fromStdString(
        DateFormatters::relativeDateFormatter().localizedString(dateFromMilliseconds(ms), dateFromMilliseconds(nowMs)));
}

QString taskSlug(const RunTask &task) {
    QString id = QString::fromStdString(task.nodeId);
    if (task.iteration)
        id += u'-' + QString::number(*task.iteration);
    return accessibilityIdentifierSlug(id);
}

} // namespace

RunInspectViewModel::RunInspectViewModel(QuenlarkClient *client, QString runId, AppNotifications *notifications,
                                         QObject *parent)
    : QObject(parent), m_client(client), m_notifications(notifications), m_runId(std::move(runId)),
      m_defer([](std::function<void()> work) { QTimer::singleShot(0, std::move(work)); }),
      m_actions(new RunActions(
          client, [this](const QString &text, GUINotificationLevel level) { setActionMessage(text, level); }, this)) {
    m_tasks = new RowList<RunInspectTaskRow>(
        {{IndexRole, "index"},
         {TaskIdRole, "taskId"},
         {NodeIdRole, "nodeId"},
         {TitleRole, "title"},
         {MetaLineRole, "metaLine"},
         {StateRole, "state"},
         {StateTextRole, "stateText"},
         {SymbolRole, "symbol"},
         {ColorRole, "stateColor"},
         {SlugRole, "slug"},
         {SelectedRole, "selected"},
         {ConnectorRole, "connector"}},
        [](const RunInspectTaskRow &row, int role) -> QVariant {
            const RunTask &task = row.task;
            const QString state = QString::fromStdString(task.state);
            switch (role) {
            case IndexRole: return row.index;
            case TaskIdRole: return QString::fromStdString(task.id());
            case NodeIdRole: return QString::fromStdString(task.nodeId);
            case TitleRole: return QString::fromStdString(task.label.value_or(task.nodeId));
            case MetaLineRole: return taskMetaLine(task, QDateTime::currentMSecsSinceEpoch());
            case StateRole: return state;
            case StateTextRole: return taskStateText(state);
            case SymbolRole: return runTaskStateSymbol(state);
            case ColorRole: return runTaskStateColorName(state);
            case SlugRole: return taskSlug(task);
            case SelectedRole: return row.selected;
            case ConnectorRole: return row.last ? QStringLiteral("└─") : QStringLiteral("├─");
            default: return {};
            }
        },
        this);
}

RunInspectViewModel::~RunInspectViewModel() = default;

QAbstractItemModel *RunInspectViewModel::tasks() const { return m_tasks; }

void RunInspectViewModel::setTerminalCommandHook(TerminalCommandHook hook) {
    m_actions->setTerminalCommandHook(std::move(hook));
    emit hooksChanged();
}

bool RunInspectViewModel::hasTerminalHook() const { return m_actions->hasTerminalHook(); }

// --- Loading -------------------------------------------------------------

void RunInspectViewModel::refresh() { loadRunInspection(); }

QCoro::Task<> RunInspectViewModel::loadRunInspection() {
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    setError(std::nullopt);
    if (!m_client)
        co_return;
    QPointer self(this);
    auto result = co_await m_client->inspectRun(m_runId.toStdString());
    // Only the newest load writes, and it alone ends the loading state.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    if (result) {
        self->m_inspection = std::move(*result);
        self->clampSelection();
        self->rebuildTasks();
        emit self->inspectionChanged();
        emit self->factsChanged();
        if (self->m_onRunSummaryRefreshed)
            self->m_onRunSummaryRefreshed(self->m_inspection->run);
    } else {
        self->setError(describe(result.error()));
    }
    self->setLoading(false);
}

void RunInspectViewModel::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void RunInspectViewModel::setError(std::optional<QString> error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void RunInspectViewModel::clampSelection() {
    const int count = taskCount();
    int index = m_selectedTaskIndex;
    if (count == 0)
        index = 0;
    else
        index = std::clamp(index, 0, count - 1);
    if (index != m_selectedTaskIndex) {
        m_selectedTaskIndex = index;
        emit selectionChanged();
        emit factsChanged();
    }
}

void RunInspectViewModel::rebuildTasks() {
    std::vector<RunInspectTaskRow> rows;
    if (m_inspection) {
        const auto &tasks = m_inspection->tasks;
        rows.reserve(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            RunInspectTaskRow row;
            row.task = tasks[i];
            row.index = static_cast<int>(i);
            row.selected = row.index == m_selectedTaskIndex;
            row.last = i + 1 == tasks.size();
            // Rows are identified by their position.
            row.key = std::to_string(i);
            rows.push_back(std::move(row));
        }
    }
    m_tasks->setRows(std::move(rows));
}

// --- Derived texts -------------------------------------------------------

QString RunInspectViewModel::displayTitle() const {
    if (m_inspection && m_inspection->run.workflowName)
        return QString::fromStdString(*m_inspection->run.workflowName);
    return shortRunId(m_runId);
}

QString RunInspectViewModel::subtitle() const { return displayTitle() + QStringLiteral(" · ") + shortRunId(m_runId); }

QString RunInspectViewModel::statusLabel() const {
    return m_inspection ? runStatusLabel(m_inspection->run.status) : QStringLiteral("UNKNOWN");
}

QString RunInspectViewModel::statusColor() const {
    return m_inspection ? runStatusColorName(m_inspection->run.status) : QStringLiteral("textTertiary");
}

QString RunInspectViewModel::progressTextOf(const std::optional<RunInspection> &inspection) {
    if (!inspection)
        return QStringLiteral("0/0");
    const auto &counts = inspection->run.summary;
    std::int64_t total = static_cast<std::int64_t>(inspection->tasks.size());
    if (counts && !counts->empty() && counts->contains("total"))
        total = counts->at("total");
    if (total <= 0)
        return QStringLiteral("0/0");
    auto count = [&](const char *key) -> std::int64_t {
        if (!counts)
            return 0;
        const auto it = counts->find(key);
        return it == counts->end() ? 0 : it->second;
    };
    const std::int64_t done = std::max<std::int64_t>(0, count("finished") + count("failed") + count("cancelled"));
    return QStringLiteral("%1/%2").arg(done).arg(total);
}

QString RunInspectViewModel::progressText() const { return progressTextOf(m_inspection); }

QVariantList RunInspectViewModel::facts() const {
    QVariantList facts;
    auto fact = [&](const QString &label, const QString &value) {
        facts.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    };
    fact(QStringLiteral("Run"), shortRunId(m_runId));
    fact(QStringLiteral("Nodes"), progressText());
    if (m_inspection && m_selectedTaskIndex >= 0 && m_selectedTaskIndex < taskCount()) {
        const RunTask &task = m_inspection->tasks[static_cast<std::size_t>(m_selectedTaskIndex)];
        if (task.iteration)
            fact(QStringLiteral("Iteration"), QString::number(*task.iteration));
        if (task.lastAttempt)
            fact(QStringLiteral("Attempt"), u'#' + QString::number(*task.lastAttempt));
    }
    if (m_inspection && m_inspection->run.startedAtMs)
        fact(QStringLiteral("Started"), timestampText(*m_inspection->run.startedAtMs));
    if (m_inspection && m_inspection->run.finishedAtMs)
        fact(QStringLiteral("Finished"), timestampText(*m_inspection->run.finishedAtMs));
    return facts;
}

QVariant RunInspectViewModel::startedAtMs() const {
    return m_inspection && m_inspection->run.startedAtMs ? QVariant::fromValue<qint64>(*m_inspection->run.startedAtMs)
                                                         : QVariant();
}

QVariant RunInspectViewModel::finishedAtMs() const {
    return m_inspection && m_inspection->run.finishedAtMs ? QVariant::fromValue<qint64>(*m_inspection->run.finishedAtMs)
                                                          : QVariant();
}

bool RunInspectViewModel::elapsedTicks() const { return m_inspection && isActiveRunStatus(m_inspection->run.status); }

void RunInspectViewModel::setMode(const QString &mode) {
    if ((mode != u"List" && mode != u"DAG") || mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void RunInspectViewModel::setSelectedTaskIndex(int index) {
    if (index == m_selectedTaskIndex)
        return;
    m_selectedTaskIndex = index;
    rebuildTasks();
    emit selectionChanged();
    emit factsChanged();
}

QVariantMap RunInspectViewModel::selectedTask() const {
    if (!m_inspection || m_selectedTaskIndex < 0 || m_selectedTaskIndex >= taskCount())
        return {};
    const RunTask &task = m_inspection->tasks[static_cast<std::size_t>(m_selectedTaskIndex)];
    const QString state = QString::fromStdString(task.state);
    QVariantMap map{{QStringLiteral("label"), QString::fromStdString(task.label.value_or(task.nodeId))},
                    {QStringLiteral("nodeId"), QString::fromStdString(task.nodeId)},
                    {QStringLiteral("stateText"), taskStateText(state)},
                    {QStringLiteral("stateColor"), runTaskStateColorName(state)}};
    if (task.iteration)
        map.insert(QStringLiteral("iteration"), QString::number(*task.iteration));
    if (task.lastAttempt)
        map.insert(QStringLiteral("attempt"), u'#' + QString::number(*task.lastAttempt));
    if (task.updatedAtMs)
        map.insert(QStringLiteral("updated"), relativeText(*task.updatedAtMs, QDateTime::currentMSecsSinceEpoch()));
    return map;
}

QString RunInspectViewModel::taskMetaLine(const RunTask &task, std::int64_t nowMs) {
    QStringList parts{QString::fromStdString(task.nodeId)};
    if (task.iteration)
        parts.append(QStringLiteral("iter ") + QString::number(*task.iteration));
    if (task.lastAttempt)
        parts.append(QStringLiteral("attempt #") + QString::number(*task.lastAttempt));
    if (task.updatedAtMs)
        parts.append(relativeText(*task.updatedAtMs, nowMs));
    return parts.join(QStringLiteral(" · "));
}

NodeInspectFields RunInspectViewModel::nodeInspectFields(const QString &runId, const RunTask &task,
                                                         std::int64_t nowMs) {
    const QString nodeId = QString::fromStdString(task.nodeId);
    const QString name = task.label ? QString::fromStdString(*task.label) : nodeId;
    const QString state = QString::fromStdString(task.state);
    NodeInspectFields fields;
    fields.subtitle = shortRunId(runId) + QStringLiteral(" · ") + name;
    fields.label = name;
    fields.nodeId = nodeId;
    fields.stateText = taskStateText(state);
    fields.stateSymbol = runTaskStateSymbol(state);
    fields.stateColor = runTaskStateColorName(state);
    fields.iteration = task.iteration ? QString::number(*task.iteration) : QStringLiteral("-");
    fields.attempt = task.lastAttempt ? u'#' + QString::number(*task.lastAttempt) : QStringLiteral("-");
    fields.updated = task.updatedAtMs ? timestampText(*task.updatedAtMs) : QStringLiteral("-");
    fields.runId = runId;
    if (task.updatedAtMs) {
        fields.relative = relativeText(*task.updatedAtMs, nowMs);
        fields.hasRelative = true;
    }
    return fields;
}

NodeInspectFields RunInspectViewModel::nodeInspectSelection() const {
    if (!m_nodeInspectSelection)
        return {};
    return nodeInspectFields(m_runId, *m_nodeInspectSelection, QDateTime::currentMSecsSinceEpoch());
}

// --- Selection and sheets ------------------------------------------------

void RunInspectViewModel::selectTask(int index) {
    if (!m_inspection || index < 0 || index >= taskCount())
        return;
    if (index == m_selectedTaskIndex) {
        inspectTask(index);
        return;
    }
    setSelectedTaskIndex(index);
}

void RunInspectViewModel::inspectTask(int index) {
    if (!m_inspection || index < 0 || index >= taskCount())
        return;
    m_nodeInspectSelection = m_inspection->tasks[static_cast<std::size_t>(index)];
    emit dialogsChanged();
}

void RunInspectViewModel::closeNodeInspector() {
    if (!m_nodeInspectSelection)
        return;
    m_nodeInspectSelection.reset();
    emit dialogsChanged();
}

void RunInspectViewModel::nodeSheetChat() {
    const std::optional<RunTask> task = m_nodeInspectSelection;
    closeNodeInspector();
    if (!task)
        return;
    QPointer self(this);
    const QString nodeId = QString::fromStdString(task->nodeId);
    m_defer([self, nodeId] {
        if (self)
            self->openLiveChat(nodeId);
    });
}

void RunInspectViewModel::nodeSheetSnapshots() {
    const std::optional<RunTask> task = m_nodeInspectSelection;
    closeNodeInspector();
    if (!task)
        return;
    QPointer self(this);
    const QString nodeId = QString::fromStdString(task->nodeId);
    m_defer([self, nodeId] {
        if (self)
            self->openNodeSnapshots(nodeId);
    });
}

void RunInspectViewModel::openSnapshots() { presentSnapshots(std::nullopt); }

void RunInspectViewModel::openNodeSnapshots(const QString &nodeId) { presentSnapshots(nodeId); }

void RunInspectViewModel::presentSnapshots(std::optional<QString> nodeFilter) {
    if (m_snapshotsSheet)
        m_snapshotsSheet->deleteLater();
    m_snapshotsNodeFilter = std::move(nodeFilter);
    m_showingSnapshots = true;
    m_snapshotsSheet = new RunSnapshotsViewModel(m_client, m_runId, m_snapshotsNodeFilter, m_notifications, this);
    QPointer self(this);
    m_snapshotsSheet->setOnClose([self] {
        if (self)
            self->closeSnapshots();
    });
    emit dialogsChanged();
}

QObject *RunInspectViewModel::snapshotsSheet() const { return m_snapshotsSheet.data(); }

void RunInspectViewModel::closeSnapshots() {
    if (!m_showingSnapshots)
        return;
    m_showingSnapshots = false;
    if (m_snapshotsSheet)
        m_snapshotsSheet->deleteLater();
    m_snapshotsSheet.clear();
    emit dialogsChanged();
}

void RunInspectViewModel::close() {
    if (m_onClose)
        m_onClose();
}

void RunInspectViewModel::closeThen(std::function<void()> open) {
    close();
    m_defer(std::move(open));
}

void RunInspectViewModel::openLiveChat(const QString &nodeId) {
    if (!m_onOpenLiveChat) {
        setActionMessage(QStringLiteral("Live chat hook is unavailable."), GUINotificationLevel::warning);
        return;
    }
    closeThen([hook = m_onOpenLiveChat, runId = m_runId, nodeId] {
        hook(runId, nodeId.isEmpty() ? std::nullopt : std::optional<QString>(nodeId));
    });
}

void RunInspectViewModel::setActionMessage(const QString &text, GUINotificationLevel level) {
    const QString color = QString::fromUtf8(notificationLevelTone(level));
    if (m_actionMessage != text || m_actionMessageColor != color) {
        m_actionMessage = text;
        m_actionMessageColor = color;
        emit actionMessageChanged();
    }
    if (m_notifications)
        m_notifications->show(inspectorTitle, text, level, false, 5.0);
}

void RunInspectViewModel::setBusy(bool &flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    emit busyChanged();
}

// --- Actions -------------------------------------------------------------

void RunInspectViewModel::startHijack() { hijack(); }

QCoro::Task<> RunInspectViewModel::hijack() {
    if (m_hijacking || !m_actions->terminalAvailable() || !m_client)
        co_return;
    setBusy(m_hijacking, true);
    QPointer self(this);
    const auto launch = co_await m_actions->hijack(m_runId.toStdString(), HijackHandoff::silent);
    if (!self)
        co_return;
    if (launch)
        self->closeThen([launch = *launch] { launch.open(); });
    self->setBusy(self->m_hijacking, false);
}

void RunInspectViewModel::watchRun() {
    if (const auto launch = m_actions->watch(m_runId.toStdString()))
        closeThen([launch = *launch] { launch.open(); });
}

void RunInspectViewModel::triggerRerun() { rerun(); }

QCoro::Task<> RunInspectViewModel::rerun() {
    if (m_rerunning || !m_client)
        co_return;
    setBusy(m_rerunning, true);
    setActionMessage(QStringLiteral("Triggering Quenlark rerun..."), GUINotificationLevel::info);
    QPointer self(this);
    auto result = co_await m_client->rerunRun(m_runId.toStdString());
    if (!self)
        co_return;
    if (result)
        self->setActionMessage(QString::fromStdString(*result), GUINotificationLevel::success);
    else
        self->setActionMessage(describe(result.error()), GUINotificationLevel::error);
    self->setBusy(self->m_rerunning, false);
}

// --- Approval decisions --------------------------------------------------

const RunTask *RunInspectViewModel::pendingApproval() const {
    return m_inspection ? pendingApprovalTask(*m_inspection) : nullptr;
}

bool RunInspectViewModel::showsApprovalGroup() const {
    return m_inspection && m_inspection->run.status == RunStatus::waitingApproval;
}

bool RunInspectViewModel::hasPendingApprovalTask() const { return pendingApproval() != nullptr; }

void RunInspectViewModel::approvePending() {
    if (const RunTask *task = pendingApproval())
        approve(*task);
}

void RunInspectViewModel::requestDenyPending() {
    if (const RunTask *task = pendingApproval()) {
        if (m_pendingDeny.set({RunConfirmationAction::denyGate, m_runId.toStdString(), task->nodeId, task->iteration,
                               std::nullopt, denyApprovalQuestion(&task->nodeId, task->iteration, m_runId)}))
            emit dialogsChanged();
    }
}

QString RunInspectViewModel::denyDialogMessage() const {
    return m_pendingDeny.message(denyApprovalQuestion(nullptr, std::nullopt, m_runId));
}

void RunInspectViewModel::confirmDeny() {
    std::optional<RunConfirmation> gate = m_pendingDeny.take();
    if (!gate)
        return;
    emit dialogsChanged();
    RunTask task;
    task.nodeId = std::move(gate->nodeId);
    task.iteration = gate->iteration;
    deny(std::move(task));
}

void RunInspectViewModel::cancelDeny() {
    if (m_pendingDeny.clear())
        emit dialogsChanged();
}

QCoro::Task<> RunInspectViewModel::approve(RunTask task) { return decide(std::move(task), true); }

QCoro::Task<> RunInspectViewModel::deny(RunTask task) { return decide(std::move(task), false); }

QCoro::Task<> RunInspectViewModel::decide(RunTask task, bool approve) {
    if (m_approvalActionInFlight || !m_client)
        co_return;
    setBusy(m_approvalActionInFlight, true);
    QPointer self(this);
    const bool decided =
        co_await m_actions->decide(approve ? RunDecision::approve : RunDecision::deny, m_runId.toStdString(),
                                   task.nodeId, task.iteration, RunDecisionWording::nodeOnRun);
    if (!self)
        co_return;
    if (decided)
        co_await self->loadRunInspection();
    if (self)
        self->setBusy(self->m_approvalActionInFlight, false);
}

} // namespace Quenlark
