#include "liverun/LiveRunViewModel.h"

#include "foundation/CategoryLogger.h"
#include "foundation/DateFormatters.h"
#include "foundation/GatewayJson.h"
#include "gateway/QuenlarkClient.h"
#include "process/ShellQuote.h"
#include "runkit/RunActions.h"
#include "runkit/RunPresentation.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cctype>

namespace Quenlark {

namespace {

std::string trimmedText(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string connectionStateText(const DevToolsConnectionState &state) {
    switch (state.kind) {
    case DevToolsConnectionState::Kind::disconnected: return "disconnected";
    case DevToolsConnectionState::Kind::connecting: return "connecting";
    case DevToolsConnectionState::Kind::streaming: return "streaming";
    case DevToolsConnectionState::Kind::error:
        return "error(" + (state.error ? state.error->userMessage() : std::string()) + ")";
    }
    return "disconnected";
}

bool isEnded(RunStatus status) {
    return status == RunStatus::finished || status == RunStatus::failed || status == RunStatus::cancelled;
}

std::string frameText(const std::optional<std::int64_t> &frame) {
    return frame ? std::to_string(*frame) : std::string("nil");
}

// Ids beginning with "-" would read as options on an engine command line.
bool isRefusedId(const QString &id) { return id.startsWith(u'-'); }

} // namespace

LiveRunViewModel::LiveRunViewModel(QuenlarkClient *quenlark, LiveRunSessionRegistry *registry,
                                   LiveRunSessionRegistry::Session session, QString runId,
                                   std::optional<QString> nodeId, LiveRunHooks hooks, LiveRunServices services,
                                   QObject *parent)
    : QObject(parent), m_quenlark(quenlark), m_registry(registry), m_devToolsClient(std::move(session.client)),
      m_store(std::move(session.store)), m_lastLogStore(std::move(session.lastLogStore)), m_runId(std::move(runId)),
      m_nodeId(std::move(nodeId)), m_hooks(std::move(hooks)), m_services(std::move(services)) {
    m_clock = m_services.clock ? m_services.clock : m_store->clock();
    m_appearsAt = now();
    m_runActions = new RunActions(
        quenlark,
        [this](const QString &text, GUINotificationLevel level) { setActionMessage(text, level, std::nullopt); }, this);
    if (!m_services.expansionStore) {
        m_ownExpansionStore = std::make_unique<LiveRunTreeExpansionStore>();
        m_services.expansionStore = m_ownExpansionStore.get();
    }
    NodeInspectorServices &inspectorServices = m_services.inspector;
    if (!inspectorServices.output)
        inspectorServices.output = std::make_shared<QuenlarkNodeOutputFetcher>(quenlark);
    if (!inspectorServices.diff)
        inspectorServices.diff = std::make_shared<QuenlarkNodeDiffFetcher>(quenlark);
    if (!inspectorServices.chatStream || !inspectorServices.chatHistory) {
        auto chat = std::make_shared<QuenlarkChatProvider>(quenlark);
        if (!inspectorServices.chatStream)
            inspectorServices.chatStream = chat;
        if (!inspectorServices.chatHistory)
            inspectorServices.chatHistory = chat;
    }
    if (!inspectorServices.pasteboard)
        inspectorServices.pasteboard = std::make_shared<ClipboardTranscriptPasteboard>();
    if (!inspectorServices.settings)
        inspectorServices.settings = m_services.settings;

    m_header = new LiveRunHeaderModel(m_store->clock(), m_services.settings, this);
    m_header->followStore(m_store.get());
    m_scrubber = new FrameScrubberViewModel(
        m_store.get(), [this](std::int64_t frameNo) { requestRewindAt(frameNo); }, m_services.uiTesting, nullptr, this);
    m_layout = new LiveRunLayoutModel(m_services.settings, m_services.uiTesting, LiveRunLayoutModel::Constants{}, this);
    m_layout->setForcedModeValue(m_services.forcedLayout);
    m_layout->setOnModeChange([this](LiveRunLayoutMode mode) { recordLayoutMode(mode); });
    m_tree = new LiveRunTreeViewModel(m_store.get(), m_lastLogStore.get(), m_services.expansionStore,
                                      m_services.settings, this);
    m_tree->setInspectHandler([this](std::int64_t nodeId) { inspectNode(nodeId); });
    m_inspector = new NodeInspectorViewModel(m_store.get(), inspectorServices, m_hooks.onOpenPrompt, this);
    m_inspector->setSelectedTabValue(InspectorTab::logs);
    QObject::connect(m_inspector, &NodeInspectorViewModel::selectedTabChanged, this,
                     [this] { set(m_selectedTab, m_inspector->selectedTabValue()); });
    m_selectedTab = m_inspector->selectedTabValue();

    m_seenSeq = m_store->seq();
    m_seenStatus = m_store->runStatus();
    m_seenToast = m_store->lastToastMessage();
    QObject::connect(m_store.get(), &DevToolsStore::changed, this, &LiveRunViewModel::storeChanged);
    m_layout->setHasSelection(m_store->selectedNodeId().has_value());
    updateHeader();
}

LiveRunViewModel::~LiveRunViewModel() {
    if (m_isOpen)
        close();
    stopPolling();
}

// --- Derived values -------------------------------------------------------------------

std::string LiveRunViewModel::displayTitle() const {
    if (m_runSummary && m_runSummary->workflowName) {
        std::string name = trimmedText(*m_runSummary->workflowName);
        if (!name.empty())
            return name;
    }
    return "Live Run";
}

RunStatus LiveRunViewModel::effectiveStatus() const {
    if (m_store->runStatus() != RunStatus::unknown)
        return m_store->runStatus();
    return m_runSummary ? m_runSummary->status : RunStatus::unknown;
}

std::optional<std::string> LiveRunViewModel::runStateReason() const {
    const auto &view = m_store->runStateView();
    if (!view)
        return std::nullopt;
    if (auto blocked = RunStateView::blockedLabel(view->blocked))
        return blocked;
    return RunStateView::blockedLabel(view->unhealthy);
}

bool LiveRunViewModel::canDecideApproval() const {
    return RunStatuses::rawValue(effectiveStatus()) == "waiting-approval" && m_blockedApprovalTask &&
           !m_approvalActionInFlight;
}

bool LiveRunViewModel::isRunNotFound(const CallError &error) {
    if (DevToolsStore::clientError(error).kind() == DevToolsClientError::Case::runNotFound)
        return true;
    if (error.is(QuenlarkError::Kind::notFound))
        return true;
    const std::string text = asciiLowered(error.description());
    return text.find("run not found") != std::string::npos || text.find("resource not found") != std::string::npos;
}

std::optional<RunTask> LiveRunViewModel::blockedApprovalTaskOf(const std::vector<RunTask> &tasks) {
    for (const RunTask &task : tasks) {
        const std::string state = asciiLowered(trimmedText(task.state));
        if (state == "blocked" || state == "waiting-approval" || state == "waitingapproval")
            return task;
    }
    return std::nullopt;
}

const DevToolsNode *LiveRunViewModel::findDeepLinkNode(const DevToolsNode *root, const std::string &target) {
    // An explicit stack keeps a deep tree from exhausting the call stack.
    std::vector<const DevToolsNode *> pending{root};
    while (!pending.empty()) {
        const DevToolsNode *node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (node->task) {
            const std::string &id = node->task->nodeId;
            if (id == target ||
                (id.size() > target.size() && id.compare(0, target.size(), target) == 0 && id[target.size()] == ':'))
                return node;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

QString LiveRunViewModel::prefix(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    while (taken < count && finder.toNextBoundary() != -1)
        ++taken;
    return taken < count || finder.position() < 0 ? text : text.left(finder.position());
}

bool LiveRunViewModel::showsConnectionBanner() const {
    return m_store->isStaleBannerVisible() && m_store->staleSince().has_value();
}

QString LiveRunViewModel::connectionBannerText() const {
    if (!showsConnectionBanner())
        return {};
    const auto toDate = [](TimePoint point) { return std::chrono::time_point_cast<std::chrono::milliseconds>(point); };
    const std::string relative =
        DateFormatters::relativeDateFormatter().localizedString(toDate(*m_store->staleSince()), toDate(now()));
    return QStringLiteral("Connection stale since ") + QString::fromStdString(relative) +
           QStringLiteral(". Showing last-known state.");
}

QString LiveRunViewModel::approvalText() const {
    if (!m_blockedApprovalTask)
        return QStringLiteral("Waiting for approval");
    const std::string &label = m_blockedApprovalTask->label && !m_blockedApprovalTask->label->empty()
                                   ? *m_blockedApprovalTask->label
                                   : m_blockedApprovalTask->nodeId;
    return QStringLiteral("Waiting for approval: ") + QString::fromStdString(label);
}

QString LiveRunViewModel::cancelQuestion() const {
    return QStringLiteral("Cancel run ") + prefix(m_runId) +
           QStringLiteral("? This run is still active and will stop immediately.");
}

QString LiveRunViewModel::denyQuestion(const std::string &nodeId) const {
    return QStringLiteral("Deny approval for ") + QString::fromStdString(nodeId) + QStringLiteral(" on run ") +
           prefix(m_runId) + QStringLiteral("? This will fail the waiting gate.");
}

QString LiveRunViewModel::cancelConfirmationMessage() const { return m_pendingCancel.message(cancelQuestion()); }

QString LiveRunViewModel::denyConfirmationMessage() const {
    return m_pendingDeny.message(QStringLiteral("Deny this approval? This will fail the waiting gate."));
}

std::optional<std::int64_t> LiveRunViewModel::pendingRewindFrameNo() const {
    return m_pendingRewind.isPending() ? m_pendingRewind.pending()->frameNo : std::nullopt;
}

int LiveRunViewModel::pendingRewindFrameNoValue() const {
    const std::optional<std::int64_t> frameNo = pendingRewindFrameNo();
    return frameNo ? int(*frameNo) : -1;
}

// --- Lifecycle ---------------------------------------------------------------------------

void LiveRunViewModel::appear() { open(); }

void LiveRunViewModel::disappear() {
    if (m_isOpen)
        close();
}

QCoro::Task<> LiveRunViewModel::open() {
    const int generation = ++m_openGeneration;
    m_isOpen = true;
    m_appearsAt = now();
    const std::string runId = runIdString();
    log(LogCategory::ui, LogLevel::info, "LiveRunView open",
        {{"run_id", runId}, {"node_id", m_nodeId ? m_nodeId->toStdString() : std::string()}});
    // An empty run id opens nothing; one that reads as an option never reaches the engine.
    if (m_runId.isEmpty())
        co_return;
    if (isRefusedId(m_runId)) {
        set(m_runLoadError, std::optional<std::string>("Invalid run ID: " + runId));
        co_return;
    }
    const bool inUse =
        m_store->runId() == std::optional(runId) && m_lastLogStore->activeRunId() == std::optional(runId);
    if (m_store->connectionState().kind != DevToolsConnectionState::Kind::disconnected && inUse) {
        log(LogCategory::network, LogLevel::debug, "LiveRunView reusing background stream",
            {{"run_id", runId}, {"connection_state", connectionStateText(m_store->connectionState())}});
    } else {
        m_store->connectRun(runId);
        m_lastLogStore->startRun(runId);
    }
    QPointer self(this);
    co_await refreshRunSummary();
    if (!self || !self->m_isOpen || generation != self->m_openGeneration)
        co_return;
    self->startPolling();
    self->applyDeepLinkSelection();
    if (!self->m_orchestratorVersion)
        self->loadOrchestratorVersion();
}

QCoro::Task<> LiveRunViewModel::loadOrchestratorVersion() {
    if (!m_quenlark)
        co_return;
    QPointer self(this);
    auto version = co_await m_quenlark->getOrchestratorVersion();
    if (!self)
        co_return;
    self->set(self->m_orchestratorVersion, std::move(version));
    self->updateHeader();
}

void LiveRunViewModel::close() {
    m_isOpen = false;
    const std::string runId = runIdString();
    const bool pinned = m_registry && m_registry->pinnedRunTabs.contains(runId);
    tearDown(!pinned);
    if (pinned || !m_registry || runId.empty())
        return;
    const auto it = m_registry->sessions().find(runId);
    if (it == m_registry->sessions().end())
        return;
    const auto session = it->second;
    m_registry->dropSession(runId);
    session.store->disconnect();
    session.lastLogStore->stop();
}

void LiveRunViewModel::tearDown(bool disconnectStreams) {
    stopPolling();
    const std::string runId = runIdString();
    if (disconnectStreams) {
        m_store->disconnect();
        m_lastLogStore->stop();
        if (m_store->connectionState().kind != DevToolsConnectionState::Kind::disconnected || m_store->runId())
            log(LogCategory::ui, LogLevel::warning, "LiveRunView teardown anomaly",
                {{"run_id", runId},
                 {"connection_state", connectionStateText(m_store->connectionState())},
                 {"store_run_id", m_store->runId().value_or("nil")}});
    }
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(now() - m_appearsAt).count();
    log(LogCategory::ui, LogLevel::info, "LiveRunView close",
        {{"run_id", runId},
         {"duration_ms", std::to_string(duration)},
         {"disconnect_streams", disconnectStreams ? "true" : "false"}});
}

QCoro::Task<> LiveRunViewModel::refreshRunSummary() {
    if (!m_quenlark || m_runId.isEmpty() || isRefusedId(m_runId))
        co_return;
    QPointer self(this);
    const std::string runId = runIdString();
    auto result = co_await m_quenlark->inspectRun(runId);
    if (!self)
        co_return;
    if (result) {
        RunSummary run = result->run;
        self->set(self->m_runSummary, std::optional(run));
        self->set(self->m_blockedApprovalTask, blockedApprovalTaskOf(result->tasks));
        self->set(self->m_runLoadError, std::optional<std::string>());
        self->set(self->m_runNotFound, false);
        if (run.status != RunStatus::unknown)
            self->m_store->updateRunStatus(run.status);
        self->updateHeader();
        if (self->m_hooks.onRunSummaryRefreshed)
            self->m_hooks.onRunSummaryRefreshed(run);
        co_return;
    }
    const CallError &error = result.error();
    if (isRunNotFound(error)) {
        self->set(self->m_runNotFound, true);
        self->m_store->disconnect();
    } else {
        self->set(self->m_runLoadError, std::optional(error.description()));
    }
    self->log(LogCategory::error, LogLevel::error, "LiveRunView refresh failed",
              {{"run_id", runId}, {"error", error.description()}});
}

void LiveRunViewModel::startPolling() {
    stopPolling();
    m_pollToken = std::make_shared<TaskToken>();
    pollRunSummary(m_pollToken);
}

void LiveRunViewModel::stopPolling() {
    if (auto token = std::exchange(m_pollToken, nullptr))
        token->cancel();
}

QCoro::Task<> LiveRunViewModel::pollRunSummary(TaskTokenPtr token) {
    QPointer self(this);
    const auto clock = m_clock;
    while (!token->isCancelled()) {
        const bool slept = co_await clock->sleep(pollInterval, token);
        // A screen that is gone has nothing to say.
        if (!self)
            co_return;
        if (!slept || token->isCancelled()) {
            self->log(LogCategory::ui, LogLevel::debug, "LiveRunView poll sleep interrupted",
                      {{"run_id", self->runIdString()}, {"error", "The poll was cancelled."}});
            co_return;
        }
        co_await self->refreshRunSummary();
        if (!self)
            co_return;
    }
}

void LiveRunViewModel::applyDeepLinkSelection() {
    if (!m_pendingDeepLinkSelection)
        return;
    const std::string target = m_nodeId ? trimmedText(m_nodeId->toStdString()) : std::string();
    if (target.empty() || target.front() == '-') {
        set(m_pendingDeepLinkSelection, false);
        return;
    }
    if (!m_store->tree())
        return;
    if (const DevToolsNode *node = findDeepLinkNode(m_store->tree().get(), target)) {
        m_store->selectNode(node->id);
        set(m_pendingDeepLinkSelection, false);
    }
}

void LiveRunViewModel::inspectNode(std::int64_t nodeId) {
    m_store->selectNode(nodeId);
    if (m_layoutMode == LiveRunLayoutMode::narrow)
        m_layout->setInspectorSheetPresented(true);
}

void LiveRunViewModel::recordLayoutMode(LiveRunLayoutMode mode) {
    set(m_layoutMode, mode);
    log(LogCategory::ui, LogLevel::info, "LiveRunView layout mode",
        {{"run_id", runIdString()}, {"mode", liveRunLayoutModeText(mode).toStdString()}});
}

void LiveRunViewModel::storeChanged() {
    if (m_store->seq() != m_seenSeq) {
        m_seenSeq = m_store->seq();
        applyDeepLinkSelection();
    }
    if (m_store->runStatus() != m_seenStatus) {
        m_seenStatus = m_store->runStatus();
        if (m_seenStatus != RunStatus::unknown)
            set(m_runLoadError, std::optional<std::string>());
    }
    if (m_store->lastToastMessage() != m_seenToast) {
        m_seenToast = m_store->lastToastMessage();
        if (m_seenToast)
            setActionMessage(QString::fromStdString(*m_seenToast), GUINotificationLevel::success,
                             m_store->lastAuditRowId());
    }
    m_layout->setHasSelection(m_store->selectedNodeId().has_value());
    updateHeader();
    emit changed();
}

void LiveRunViewModel::updateHeader() {
    LiveRunHeaderInputs inputs = m_header->inputs();
    inputs.applyStore(*m_store);
    const RunStatus status = effectiveStatus();
    inputs.status = status;
    inputs.workflowName = displayTitle();
    inputs.runId = runIdString();
    inputs.startedAt = std::nullopt;
    if (m_runSummary && m_runSummary->startedAtMs)
        inputs.startedAt = TimePoint(std::chrono::milliseconds(*m_runSummary->startedAtMs));
    // An ended run's stream state is the last one it sent ("running" when it
    // stopped mid-stream): the label follows the run's status, and the clock
    // stops at its end (when the engine names none, when the screen saw it).
    if (isEnded(status)) {
        if (!m_seenEndedAt)
            m_seenEndedAt = now();
        const auto raw = RunStatuses::rawValue(status);
        std::string label(raw);
        if (!label.empty())
            label.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(label.front())));
        inputs.runStateLabel = std::move(label);
        inputs.runStateReason = std::nullopt;
        inputs.endedAt = m_runSummary && m_runSummary->finishedAtMs
                             ? TimePoint(std::chrono::milliseconds(*m_runSummary->finishedAtMs))
                             : *m_seenEndedAt;
    } else {
        m_seenEndedAt.reset();
        inputs.endedAt = std::nullopt;
    }
    inputs.quenlarkVersion = m_orchestratorVersion;
    m_header->setInputs(inputs);

    const ActionKeys keys{!isEnded(status), status == RunStatus::failed || status == RunStatus::cancelled,
                          m_store->canRewind(), m_orchestratorVersion};
    if (m_headerActionKeys == keys)
        return;
    m_headerActionKeys = keys;
    LiveRunHeaderActions actions;
    if (keys.cancel)
        actions.onCancel = [this] { requestCancel(); };
    actions.onHijack = [this] { startHijack(); };
    actions.onOpenLogs = [this] { openLogs(); };
    if (keys.resume)
        actions.onResume = [this] { resumeRun(); };
    if (keys.rewind)
        actions.onRewind = [this] { requestRewind(); };
    actions.onRefresh = [this] { returnToLiveAndRefresh(); };
    actions.onClearHistory = [this] { m_store->clearGhosts(); };
    if (m_hooks.onOpenWorkflow)
        actions.onOpenWorkflow = [this] { m_hooks.onOpenWorkflow(QString::fromStdString(displayTitle())); };
    m_header->setActions(std::move(actions));
}

// --- Actions ---------------------------------------------------------------------------------

void LiveRunViewModel::setActionMessage(const QString &message, const QString &color,
                                        std::optional<std::string> auditRowId) {
    m_actionMessage = message;
    m_actionMessageColor = color;
    m_actionAuditRowId = std::move(auditRowId);
    emit changed();
}

void LiveRunViewModel::setActionMessage(const QString &message, GUINotificationLevel level,
                                        std::optional<std::string> auditRowId) {
    const std::string_view tone = notificationLevelTone(level);
    setActionMessage(message, QString::fromLatin1(tone.data(), qsizetype(tone.size())), std::move(auditRowId));
}

void LiveRunViewModel::dismissActionMessage() {
    m_actionMessage.reset();
    m_actionAuditRowId.reset();
    emit changed();
}

void LiveRunViewModel::openAuditHistory() {
    if (!showsOpenHistory())
        return;
    const QString id = QString::fromStdString(*m_actionAuditRowId);
    if (m_hooks.onOpenAuditHistory) {
        m_hooks.onOpenAuditHistory(id);
        return;
    }
    copy(id);
    setActionMessage(QStringLiteral("Audit row copied: ") + id, QStringLiteral("textSecondary"), std::nullopt);
}

void LiveRunViewModel::copy(const QString &text) const {
    if (m_services.copyText)
        m_services.copyText(text);
    else if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

void LiveRunViewModel::requestCancel() {
    if (m_pendingCancel.set(
            {RunConfirmationAction::cancelRun, runIdString(), {}, std::nullopt, std::nullopt, cancelQuestion()}))
        emit changed();
}

void LiveRunViewModel::confirmCancel() {
    if (m_pendingCancel.take())
        emit changed();
    if (!m_cancelInFlight)
        cancelRun();
}

void LiveRunViewModel::dismissCancel() {
    if (m_pendingCancel.clear())
        emit changed();
}

QCoro::Task<> LiveRunViewModel::cancelRun() {
    if (m_cancelInFlight || !m_devToolsClient)
        co_return;
    set(m_cancelInFlight, true);
    QPointer self(this);
    const std::string runId = runIdString();
    auto result = co_await m_runActions->cancelLive(m_devToolsClient.get(), runId);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->refreshRunSummary();
        if (!self)
            co_return;
    } else {
        self->log(LogCategory::error, LogLevel::error, "LiveRunView cancel failed",
                  {{"run_id", runId}, {"error", result.error()}});
    }
    self->set(self->m_cancelInFlight, false);
}

QCoro::Task<> LiveRunViewModel::resumeRun() {
    if (!m_devToolsClient)
        co_return;
    QPointer self(this);
    const std::string runId = runIdString();
    auto result = co_await m_runActions->resumeLive(m_devToolsClient.get(), runId);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->refreshRunSummary();
    } else {
        self->log(LogCategory::error, LogLevel::error, "LiveRunView resume failed",
                  {{"run_id", runId}, {"error", result.error()}});
    }
}

void LiveRunViewModel::approve() {
    if (m_blockedApprovalTask && canDecideApproval())
        decideTask(*m_blockedApprovalTask, true);
}

void LiveRunViewModel::requestDeny() {
    if (!m_blockedApprovalTask || !canDecideApproval())
        return;
    const RunTask &task = *m_blockedApprovalTask;
    if (m_pendingDeny.set({RunConfirmationAction::denyGate, runIdString(), task.nodeId, task.iteration, std::nullopt,
                           denyQuestion(task.nodeId)}))
        emit changed();
}

void LiveRunViewModel::confirmDeny() {
    if (m_approvalActionInFlight || !m_pendingDeny.isPending())
        return;
    RunConfirmation gate = *m_pendingDeny.take();
    emit changed();
    RunTask task;
    task.nodeId = std::move(gate.nodeId);
    task.iteration = gate.iteration;
    decideTask(std::move(task), false);
}

void LiveRunViewModel::dismissDeny() {
    if (m_pendingDeny.clear())
        emit changed();
}

QCoro::Task<> LiveRunViewModel::decideTask(RunTask task, bool approve) {
    if (m_approvalActionInFlight || !m_devToolsClient)
        co_return;
    set(m_approvalActionInFlight, true);
    QPointer self(this);
    const std::string runId = runIdString();
    auto result = co_await m_runActions->decideLive(
        m_devToolsClient.get(), approve ? RunDecision::approve : RunDecision::deny, runId, task.nodeId, task.iteration);
    if (!self)
        co_return;
    if (result) {
        self->m_actionAuditRowId = *result;
        emit self->changed();
        co_await self->refreshRunSummary();
        if (!self)
            co_return;
    } else {
        self->log(LogCategory::error, LogLevel::error,
                  approve ? "LiveRunView approve failed" : "LiveRunView deny failed",
                  {{"run_id", runId}, {"node_id", task.nodeId}, {"error", result.error()}});
    }
    self->set(self->m_approvalActionInFlight, false);
}

void LiveRunViewModel::requestRewind() {
    const LiveRunDevToolsMode &mode = m_store->mode();
    requestRewindAt(mode.historical ? mode.frameNo : m_store->latestFrameNo());
}

void LiveRunViewModel::requestRewindAt(std::int64_t frameNo) {
    const bool shown = m_pendingRewind.isPending();
    if (m_pendingRewind.set({RunConfirmationAction::rewind, runIdString(), {}, std::nullopt, frameNo, {}}))
        emit changed();
    if (!shown)
        log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt shown",
            {{"run_id", runIdString()}, {"frame_no", frameText(frameNo)}});
}

void LiveRunViewModel::confirmRewind(int frameNo) {
    const bool shown = m_pendingRewind.take().has_value();
    if (shown)
        emit changed();
    log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt confirmed",
        {{"run_id", runIdString()}, {"frame_no", std::to_string(frameNo)}});
    if (shown)
        log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt dismissed",
            {{"run_id", runIdString()}, {"frame_no", frameText(std::nullopt)}});
    rewindTo(frameNo);
}

void LiveRunViewModel::dismissRewind() {
    const std::optional<std::int64_t> frameNo = pendingRewindFrameNo();
    if (!m_pendingRewind.clear())
        return;
    emit changed();
    log(LogCategory::state, LogLevel::info, "LiveRunView rewind prompt dismissed",
        {{"run_id", runIdString()}, {"frame_no", frameText(frameNo)}});
}

QCoro::Task<> LiveRunViewModel::rewindTo(std::int64_t frameNo) {
    QPointer self(this);
    const auto store = m_store;
    co_await store->rewind(frameNo, true);
    if (!self)
        co_return;
    co_await self->refreshRunSummary();
}

QCoro::Task<> LiveRunViewModel::returnToLiveAndRefresh() {
    m_store->returnToLive();
    if (!m_runId.isEmpty() && !isRefusedId(m_runId))
        m_store->connectRun(runIdString());
    co_await refreshRunSummary();
}

void LiveRunViewModel::retryConnection() {
    if (!m_runId.isEmpty() && !isRefusedId(m_runId))
        m_store->connectRun(runIdString());
}

void LiveRunViewModel::backToRuns() {
    if (m_hooks.onClose)
        m_hooks.onClose();
}

void LiveRunViewModel::setSelectedTab(const QString &tab) {
    if (const auto value = inspectorTabFromKey(tab.toStdString()))
        m_inspector->setSelectedTabValue(*value);
}

// --- Hijack and logs --------------------------------------------------------------------------

void LiveRunViewModel::startHijack() {
    if (m_hijacking)
        return;
    hijack();
}

QCoro::Task<> LiveRunViewModel::hijack() {
    if (m_hijacking)
        co_return;
    set(m_hijacking, true);
    setActionMessage(QStringLiteral("Starting hijack session..."), GUINotificationLevel::info, std::nullopt);
    const std::string runId = runIdString();
    log(LogCategory::state, LogLevel::info, "LiveRunView hijack start", {{"run_id", runId}});
    QPointer self(this);
    std::expected<HijackSession, CallError> result =
        std::unexpected(CallError(QuenlarkError::cli("Invalid run ID: " + runId)));
    if (m_quenlark && !isRefusedId(m_runId) && !m_runId.isEmpty())
        result = co_await m_quenlark->hijackRun(runId);
    if (!self)
        co_return;
    if (!result) {
        const std::string error = result.error().description();
        self->setActionMessage(QStringLiteral("Hijack error: ") + QString::fromStdString(error),
                               GUINotificationLevel::error, std::nullopt);
        self->log(LogCategory::error, LogLevel::error, "LiveRunView hijack failed",
                  {{"run_id", runId}, {"error", error}});
        self->set(self->m_hijacking, false);
        co_return;
    }
    self->openHijackSession(*result);
}

void LiveRunViewModel::openHijackSession(const HijackSession &session) {
    const std::string runId = runIdString();
    const auto finish = [this, &runId](const QString &message, GUINotificationLevel tone, LogLevel level,
                                       const char *result) {
        setActionMessage(message, tone, std::nullopt);
        log(LogCategory::state, level, "LiveRunView hijack complete", {{"run_id", runId}, {"result", result}});
        set(m_hijacking, false);
    };
    const QString directory = m_services.defaultDirectory.isEmpty() ? QDir::currentPath() : m_services.defaultDirectory;
    const auto resume = hijackResume(session, directory.toStdString());
    using Reason = HijackResumeRefusal::Reason;
    if (!resume && resume.error().reason != Reason::commandLine) {
        finish(resume.error().message, resume.error().level, LogLevel::warning,
               resume.error().reason == Reason::unsupported ? "unsupported" : "missing_invocation");
        return;
    }
    // Without the host's terminal there is nowhere to run the session.
    const std::optional<QString> failure =
        !resume                          ? std::optional(resume.error().detail)
        : !m_hooks.onOpenTerminalCommand ? std::optional(QStringLiteral("Failed to launch hijack terminal session"))
                                         : std::nullopt;
    if (failure) {
        setActionMessage(QStringLiteral("Hijack error: ") + *failure, GUINotificationLevel::error, std::nullopt);
        log(LogCategory::error, LogLevel::error, "LiveRunView hijack failed",
            {{"run_id", runId}, {"error", failure->toStdString()}});
        set(m_hijacking, false);
        return;
    }
    m_hooks.onOpenTerminalCommand(resume->commandLine, resume->workingDirectory,
                                  QStringLiteral("Hijack ") + prefix(m_runId));
    finish(QStringLiteral("Hijack session launched."), GUINotificationLevel::success, LogLevel::info, "launched");
}

void LiveRunViewModel::openLogs() {
    if (!m_hooks.onOpenTerminalCommand || m_runId.isEmpty() || isRefusedId(m_runId))
        return;
    const QString directory = m_services.defaultDirectory.isEmpty() ? QDir::currentPath() : m_services.defaultDirectory;
    m_hooks.onOpenTerminalCommand(QStringLiteral("quenlark logs ") + shellQuote(m_runId), directory,
                                  QStringLiteral("Logs ") + prefix(m_runId));
}

void LiveRunViewModel::log(LogCategory category, LogLevel level, std::string_view message,
                           const LogMetadata &metadata) const {
    if (m_services.log) {
        m_services.log(category, level, message, metadata);
        return;
    }
    switch (category) {
    case LogCategory::network: CategoryLogger::network().log(level, message, metadata); break;
    case LogCategory::error: CategoryLogger::error().log(level, message, metadata); break;
    case LogCategory::state: CategoryLogger::state().log(level, message, metadata); break;
    default: CategoryLogger::ui().log(level, message, metadata); break;
    }
}

} // namespace Quenlark
