/*
 * Composes one run's session into a live run screen and keeps its parts in step. Construction
 * builds the sections and child models and links them by callbacks; opening then starts or reuses
 * the streams, waits for the run summary and resolves the deep link. From there the store's single
 * change signal is compared with the values last seen, and the header is worked out again from
 * store, summary and version. Closing ends the streams and drops the registry's session unless the
 * run is pinned. A generation number and a weak self pointer keep an opening that was overtaken or
 * outlived its screen from going on.
 */
#include "liverun/LiveRunViewModel.h"

#include "foundation/CategoryLogger.h"
#include "foundation/DateFormatters.h"
#include "foundation/GatewayJson.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunActionsSection.h"
#include "liverun/LiveRunSummarySection.h"

#include <algorithm>
#include <cctype>

namespace Quenlark {

namespace {

// Text for log metadata. An error state without an error object gives "error()", and the last
// return covers a value outside the enumerators.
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

// Unknown counts as not ended, so a run whose status has not arrived yet still offers Cancel and
// has no end time.
bool isEnded(RunStatus status) {
    return status == RunStatus::finished || status == RunStatus::failed || status == RunStatus::cancelled;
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
    // Must come before the first now(), which dereferences m_clock.
    m_clock = m_services.clock ? m_services.clock : m_store->clock();
    m_appearsAt = now();
    const LiveRunSectionContext context{
        quenlark, m_runId, m_store, m_clock,
        [this](LogCategory category, LogLevel level, std::string_view message, const LogMetadata &metadata) {
            log(category, level, message, metadata);
        }};
    // Built before the actions section, which takes a pointer to it.
    m_summary = new LiveRunSummarySection(context, m_hooks.onRunSummaryRefreshed, this);
    m_actions = new LiveRunActionsSection(context, m_devToolsClient, m_summary,
                                          {m_hooks.onOpenTerminalCommand, m_hooks.onOpenAuditHistory,
                                           m_services.copyText, [this] { return effectiveStatus(); }},
                                          m_services.defaultDirectory, this);
    connect(m_summary, &LiveRunSummarySection::refreshed, this, &LiveRunViewModel::updateHeader);
    // The title, the approval banner and the header follow the summary.
    connect(m_summary, &LiveRunSummarySection::changed, this, &LiveRunViewModel::changed);
    // The screen owns this fallback store. It is destroyed before the child models are, which the
    // tree stands because it holds the store weakly.
    if (!m_services.expansionStore) {
        m_ownExpansionStore = std::make_unique<LiveRunTreeExpansionStore>();
        m_services.expansionStore = m_ownExpansionStore.get();
    }
    NodeInspectorServices &inspectorServices = m_services.inspector;
    if (!inspectorServices.output)
        inspectorServices.output = std::make_shared<QuenlarkNodeOutputFetcher>(quenlark);
    if (!inspectorServices.diff)
        inspectorServices.diff = std::make_shared<QuenlarkNodeDiffFetcher>(quenlark);
    // One provider can fill both chat roles. It is made when either is empty, and a role the host
    // filled keeps the host's provider.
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
        m_store.get(), [this](std::int64_t frameNo) { m_actions->requestRewindAt(frameNo); }, m_services.uiTesting,
        nullptr, this);
    m_layout = new LiveRunLayoutModel(m_services.settings, m_services.uiTesting, LiveRunLayoutModel::Constants{}, this);
    m_layout->setForcedModeValue(m_services.forcedLayout);
    m_layout->setOnModeChange([this](LiveRunLayoutMode mode) { recordLayoutMode(mode); });
    m_tree = new LiveRunTreeViewModel(m_store.get(), m_lastLogStore.get(), m_services.expansionStore,
                                      m_services.settings, this);
    m_tree->setInspectHandler([this](std::int64_t nodeId) { inspectNode(nodeId); });
    m_inspector = new NodeInspectorViewModel(m_store.get(), inspectorServices, m_hooks.onOpenPrompt, this);
    // Set before the connection below, so choosing the starting tab does not emit changed();
    // m_selectedTab is read back afterwards.
    m_inspector->setSelectedTabValue(InspectorTab::logs);
    QObject::connect(m_inspector, &NodeInspectorViewModel::selectedTabChanged, this,
                     [this] { set(m_selectedTab, m_inspector->selectedTabValue()); });
    m_selectedTab = m_inspector->selectedTabValue();

    // The session may have been running before this screen existed. Taking its present values as
    // the baseline keeps an old toast from being shown as a new one.
    m_seenSeq = m_store->seq();
    m_seenStatus = m_store->runStatus();
    m_seenToast = m_store->lastToastMessage();
    QObject::connect(m_store.get(), &DevToolsStore::changed, this, &LiveRunViewModel::storeChanged);
    // No store signal has been handled yet, so the layout and header get their first values here.
    m_layout->setHasSelection(m_store->selectedNodeId().has_value());
    updateHeader();
}

// close() needs the stores and sections, which are still alive in the destructor body. The extra
// stopPolling() covers a screen that is not open.
LiveRunViewModel::~LiveRunViewModel() {
    if (m_isOpen)
        close();
    m_summary->stopPolling();
}

// --- Derived values -------------------------------------------------------------------

RunStatus LiveRunViewModel::effectiveStatus() const {
    if (m_store->runStatus() != RunStatus::unknown)
        return m_store->runStatus();
    const auto &summary = m_summary->runSummary();
    return summary ? summary->status : RunStatus::unknown;
}

std::optional<std::string> LiveRunViewModel::runStateReason() const {
    const auto &view = m_store->runStateView();
    if (!view)
        return std::nullopt;
    // A blocked reason wins; the unhealthy one is used only when there is no blocked label.
    if (auto blocked = RunStateView::blockedLabel(view->blocked))
        return blocked;
    return RunStateView::blockedLabel(view->unhealthy);
}

const DevToolsNode *LiveRunViewModel::findDeepLinkNode(const DevToolsNode *root, const std::string &target) {
    // An explicit stack keeps a deep tree from exhausting the call stack.
    std::vector<const DevToolsNode *> pending{root};
    while (!pending.empty()) {
        const DevToolsNode *node = pending.back();
        pending.pop_back();
        // The root or a child pointer may be null; such entries are skipped.
        if (!node)
            continue;
        if (node->task) {
            const std::string &id = node->task->nodeId;
            // For target "build", the ids "build" and "build:2" match but "builder" does not, as
            // its character at index 5 is not ":". The size test keeps that index in range.
            if (id == target ||
                (id.size() > target.size() && id.compare(0, target.size(), target) == 0 && id[target.size()] == ':'))
                return node;
        }
        // Pushed last to first so that the first child is popped first: children A, B go on as B,
        // A, and A's whole subtree is searched before B.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

bool LiveRunViewModel::showsConnectionBanner() const {
    // Both tests are needed: the banner text dereferences staleSince() relying on this result.
    return m_store->isStaleBannerVisible() && m_store->staleSince().has_value();
}

QString LiveRunViewModel::connectionBannerText() const {
    if (!showsConnectionBanner())
        return {};
    const auto toDate = [](TimePoint point) { return std::chrono::time_point_cast<std::chrono::milliseconds>(point); };
    // The age is worked out at each read, so the shown text moves on only when changed() makes the
    // view read it again.
    const std::string relative =
        DateFormatters::relativeDateFormatter().localizedString(toDate(*m_store->staleSince()), toDate(now()));
    return QStringLiteral("Connection stale since ") + QString::fromStdString(relative) +
           QStringLiteral(". Showing last-known state.");
}

// --- Lifecycle ---------------------------------------------------------------------------

void LiveRunViewModel::appear() { open(); }

void LiveRunViewModel::disappear() {
    // A repeated call does nothing, so the session is not torn down or the closing logged twice.
    if (m_isOpen)
        close();
}

QCoro::Task<> LiveRunViewModel::open() {
    // Tells overlapping openings apart. Open (1), close, open (2): when the first resumes,
    // m_isOpen is true again, but 1 is not 2, so only the second starts polling.
    const int generation = ++m_openGeneration;
    m_isOpen = true;
    m_appearsAt = now();
    const std::string runId = runIdString();
    log(LogCategory::ui, LogLevel::info, "LiveRunView open",
        {{"run_id", runId}, {"node_id", m_nodeId ? m_nodeId->toStdString() : std::string()}});
    // An empty run id opens nothing; one that reads as an option never reaches the engine.
    if (m_runId.isEmpty())
        co_return;
    // On this return, as on the one for an empty id, m_isOpen stays true, so disappear() still
    // runs close().
    if (isRefusedId(m_runId)) {
        m_summary->setRunLoadError("Invalid run ID: " + runId);
        co_return;
    }
    // Both stores must already be on this run; if either is not, both are started again below.
    const bool inUse =
        m_store->runId() == std::optional(runId) && m_lastLogStore->activeRunId() == std::optional(runId);
    if (m_store->connectionState().kind != DevToolsConnectionState::Kind::disconnected && inUse) {
        log(LogCategory::network, LogLevel::debug, "LiveRunView reusing background stream",
            {{"run_id", runId}, {"connection_state", connectionStateText(m_store->connectionState())}});
    } else {
        m_store->connectRun(runId);
        m_lastLogStore->startRun(runId);
    }
    // The screen may be deleted during the await, so self is tested before any member is touched.
    QPointer self(this);
    co_await m_summary->refresh();
    if (!self || !self->m_isOpen || generation != self->m_openGeneration)
        co_return;
    self->m_summary->startPolling();
    // A reused stream may already hold its tree and bring no new seq, so waiting for
    // storeChanged() could leave the deep link unresolved.
    self->applyDeepLinkSelection();
    // A version once known is kept for later openings; the request is not awaited here.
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
    // Cleared first, so an open() still waiting for the summary stops when it resumes.
    m_isOpen = false;
    const std::string runId = runIdString();
    // Without a registry nothing is pinned, and the streams are ended.
    const bool pinned = m_registry && m_registry->pinnedRunTabs.contains(runId);
    tearDown(!pinned);
    if (pinned || !m_registry || runId.empty())
        return;
    const auto it = m_registry->sessions().find(runId);
    if (it == m_registry->sessions().end())
        return;
    // A copy, because dropSession() may invalidate the iterator; its shared pointers keep both
    // stores alive for the calls below.
    const auto session = it->second;
    m_registry->dropSession(runId);
    session.store->disconnect();
    session.lastLogStore->stop();
}

void LiveRunViewModel::tearDown(bool disconnectStreams) {
    m_summary->stopPolling();
    const std::string runId = runIdString();
    if (disconnectStreams) {
        m_store->disconnect();
        m_lastLogStore->stop();
        // Checked after the disconnect: a store that still has a connection or a run id is logged,
        // and closing goes on.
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

void LiveRunViewModel::applyDeepLinkSelection() {
    // Once the flag is cleared, later trees no longer move the selection away from what the user
    // chose.
    if (!m_pendingDeepLinkSelection)
        return;
    const std::string target = m_nodeId ? asciiTrimmed(m_nodeId->toStdString()) : std::string();
    // An empty target or one that begins with "-" can never be resolved, so the attempt ends for
    // good.
    if (target.empty() || target.front() == '-') {
        set(m_pendingDeepLinkSelection, false);
        return;
    }
    // Without a tree, or with no matching node in it, the flag stays set and the next new seq
    // tries again.
    if (!m_store->tree())
        return;
    if (const DevToolsNode *node = findDeepLinkNode(m_store->tree().get(), target)) {
        m_store->selectNode(node->id);
        set(m_pendingDeepLinkSelection, false);
    }
}

void LiveRunViewModel::inspectNode(std::int64_t nodeId) {
    m_store->selectNode(nodeId);
    // In the narrow layout the inspector is a sheet that has to be presented; otherwise selecting
    // the node is enough.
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
        // Recorded before the call below: selecting a node may signal a store change and re-enter
        // this method, and the equal seq then stops a second attempt.
        m_seenSeq = m_store->seq();
        applyDeepLinkSelection();
    }
    if (m_store->runStatus() != m_seenStatus) {
        m_seenStatus = m_store->runStatus();
        // A known status from the stream shows that the run exists, so an earlier load error is
        // cleared.
        if (m_seenStatus != RunStatus::unknown)
            m_summary->setRunLoadError(std::nullopt);
    }
    if (m_store->lastToastMessage() != m_seenToast) {
        // A cleared toast is recorded too, so the same text arriving later counts as new. Clearing
        // leaves the action message as it is.
        m_seenToast = m_store->lastToastMessage();
        if (m_seenToast)
            m_actions->setActionMessage(QString::fromStdString(*m_seenToast), GUINotificationLevel::success,
                                        m_store->lastAuditRowId());
    }
    // Done on every signal, since selection, mode and banner values are not among those compared
    // above.
    m_layout->setHasSelection(m_store->selectedNodeId().has_value());
    updateHeader();
    emit changed();
}

void LiveRunViewModel::updateHeader() {
    LiveRunHeaderInputs inputs = m_header->inputs();
    // Applied first, because the assignments below replace some of the stream's values, such as
    // the state label and reason of an ended run.
    inputs.applyStore(*m_store);
    const RunStatus status = effectiveStatus();
    inputs.status = status;
    inputs.workflowName = m_summary->displayTitle();
    inputs.runId = runIdString();
    inputs.startedAt = std::nullopt;
    const auto &summary = m_summary->runSummary();
    if (summary && summary->startedAtMs)
        inputs.startedAt = TimePoint(std::chrono::milliseconds(*summary->startedAtMs));
    // An ended run's stream state is the last one it sent ("running" when it
    // stopped mid-stream): the label follows the run's status, and the clock
    // stops at its end (when the engine names none, when the screen saw it).
    if (isEnded(status)) {
        // Kept from the first sighting, or each update would push the end time forward. It is
        // reset below once the run is no longer ended, so a later end is timed afresh.
        if (!m_seenEndedAt)
            m_seenEndedAt = now();
        const auto raw = RunStatuses::rawValue(status);
        std::string label(raw);
        // The cast is needed because toupper() is undefined for negative char values.
        if (!label.empty())
            label.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(label.front())));
        inputs.runStateLabel = std::move(label);
        inputs.runStateReason = std::nullopt;
        // With the summary's end at 5000 ms and the screen's sighting at 7000 ms, 5000 is used;
        // without a summary end, 7000.
        inputs.endedAt = summary && summary->finishedAtMs ? TimePoint(std::chrono::milliseconds(*summary->finishedAtMs))
                                                          : *m_seenEndedAt;
    } else {
        m_seenEndedAt.reset();
        inputs.endedAt = std::nullopt;
    }
    inputs.quenlarkVersion = m_orchestratorVersion;
    m_header->setInputs(inputs);

    // A failed or cancelled run can be resumed but not cancelled, an unfinished one the reverse,
    // and a finished one neither.
    const ActionKeys keys{!isEnded(status), status == RunStatus::failed || status == RunStatus::cancelled,
                          m_store->canRewind(), m_orchestratorVersion};
    // Inputs are set on each update, the callbacks only when these keys differ from the last ones.
    if (m_headerActionKeys == keys)
        return;
    m_headerActionKeys = keys;
    LiveRunHeaderActions actions;
    if (keys.cancel)
        actions.onCancel = [this] { m_actions->requestCancel(); };
    actions.onHijack = [this] { m_actions->startHijack(); };
    actions.onOpenLogs = [this] { m_actions->openLogs(); };
    if (keys.resume)
        actions.onResume = [this] { m_actions->resumeRun(); };
    if (keys.rewind)
        actions.onRewind = [this] { m_actions->requestRewind(); };
    actions.onRefresh = [this] { returnToLiveAndRefresh(); };
    actions.onClearHistory = [this] { m_store->clearGhosts(); };
    // Not part of the keys, as the hooks stay the same after construction.
    if (m_hooks.onOpenWorkflow)
        actions.onOpenWorkflow = [this] { m_hooks.onOpenWorkflow(m_summary->displayTitleText()); };
    m_header->setActions(std::move(actions));
}

// --- Stream ----------------------------------------------------------------------------------

QCoro::Task<> LiveRunViewModel::returnToLiveAndRefresh() {
    // Leaves the historical frame before reconnecting. Unlike open(), this connects even when a
    // stream is already running.
    m_store->returnToLive();
    if (!m_runId.isEmpty() && !isRefusedId(m_runId))
        m_store->connectRun(runIdString());
    // Nothing of the screen is used after this await; code added below it would need a check that
    // the screen still exists.
    co_await m_summary->refresh();
}

void LiveRunViewModel::retryConnection() {
    // Applies the same id rules as open(), and leaves the displayed frame and the summary alone.
    if (!m_runId.isEmpty() && !isRefusedId(m_runId))
        m_store->connectRun(runIdString());
}

void LiveRunViewModel::backToRuns() {
    // Leaving is up to the host; close() is not called here, and without a hook nothing happens.
    if (m_hooks.onClose)
        m_hooks.onClose();
}

void LiveRunViewModel::setSelectedTab(const QString &tab) {
    // An unknown key is ignored. m_selectedTab is not set here but follows through the inspector's
    // selectedTabChanged signal.
    if (const auto value = inspectorTabFromKey(tab.toStdString()))
        m_inspector->setSelectedTabValue(*value);
}

void LiveRunViewModel::log(LogCategory category, LogLevel level, std::string_view message,
                           const LogMetadata &metadata) const {
    // A sink given by the host takes every entry, and the category loggers then get none.
    if (m_services.log) {
        m_services.log(category, level, message, metadata);
        return;
    }
    switch (category) {
    case LogCategory::network: CategoryLogger::network().log(level, message, metadata); break;
    case LogCategory::error: CategoryLogger::error().log(level, message, metadata); break;
    case LogCategory::state: CategoryLogger::state().log(level, message, metadata); break;
    // Categories without a case of their own go to the ui logger.
    default: CategoryLogger::ui().log(level, message, metadata); break;
    }
}

} // namespace Quenlark
