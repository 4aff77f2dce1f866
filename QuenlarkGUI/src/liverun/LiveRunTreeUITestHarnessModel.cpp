/*
 * Assembles a live run screen's parts around one store and routes events between them. The
 * constructor builds the providers first, then the stores on top, then the view models that point
 * at those stores. appear() connects the store and starts the logs; the store's changed signal
 * drives storeChanged(), which updates selection, rewind state, layout and header. A rewind takes
 * two steps: requestRewindAt() opens the question, and confirmRewind() closes it and runs the
 * rewind.
 */
#include "liverun/LiveRunTreeUITestHarnessModel.h"

#include "gateway/QuenlarkClient.h"

#include <QPointer>

namespace Quenlark {

bool LiveRunTreeUITestHarnessModel::usesUITestHarness(bool uiTesting, const ProcessEnvironment &environment) {
    const auto it = environment.find("QUENLARK_GUI_UITEST_TREE");
    // Any other value, such as "true", leaves the harness off.
    return uiTesting && it != environment.end() && it->second == "1";
}

LiveRunTreeUITestHarnessModel::LiveRunTreeUITestHarnessModel(QuenlarkClient *quenlark, QString runId,
                                                             std::function<void()> onClose, Options options,
                                                             QObject *parent)
    : QObject(parent), m_runId(std::move(runId)), m_onClose(std::move(onClose)),
      m_clock(options.clock ? options.clock : DevToolsClock::system()) {
    const std::string id = m_runId.toStdString();
    // The fixture's times start from the same clock the stores are given, so a test clock governs
    // them all.
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now().time_since_epoch()).count();
    m_provider = std::make_shared<LiveRunFixtureDevToolsProvider>(
        id, LiveRunFixtureDevToolsProvider::makeFixtureSnapshots(id, options.fixture.finished, nowMs),
        options.fixture.streamEnabled, options.fixture.rewindErrorMode, m_clock);
    m_fixtureLogs = std::make_shared<UITestFixtureChatStreamProvider>(m_clock);
    m_store = std::make_shared<DevToolsStore>(m_provider, std::nullopt, DevToolsStore::ToastSink{}, m_clock);
    auto emptyHistory = std::make_shared<EmptyChatHistoryProvider>();
    m_lastLogStore = std::make_shared<LastLogPerNodeStore>(m_fixtureLogs, emptyHistory);
    m_startedAt = m_clock->now();
    // Without a shared expansion store the harness owns one, so the tree has a store either way.
    if (!options.expansionStore) {
        m_ownExpansionStore = std::make_unique<LiveRunTreeExpansionStore>();
        options.expansionStore = m_ownExpansionStore.get();
    }

    m_header = new LiveRunHeaderModel(m_clock, options.settings, this);
    m_header->followStore(m_store.get());
    LiveRunHeaderActions actions;
    actions.onRefresh = [this] { m_store->returnToLive(); };
    actions.onClearHistory = [this] { m_store->clearGhosts(); };
    m_header->setActions(std::move(actions));
    // The scrubber's request just opens the confirmation; nothing is rewound until
    // confirmRewind().
    m_scrubber = new FrameScrubberViewModel(
        m_store.get(), [this](std::int64_t frameNo) { requestRewindAt(frameNo); }, options.uiTesting, nullptr, this);
    m_layout = new LiveRunLayoutModel(options.settings, options.uiTesting, layoutConstants(), this);
    m_layout->setForcedModeValue(options.forcedLayout);
    m_layout->setOnModeChange([this](LiveRunLayoutMode mode) { m_layoutMode = mode; });
    m_tree =
        new LiveRunTreeViewModel(m_store.get(), m_lastLogStore.get(), options.expansionStore, options.settings, this);
    m_tree->setInspectHandler([this](std::int64_t nodeId) { inspectNode(nodeId); });

    // The inspector's transcript is the fixture's under UI tests, the engine's otherwise.
    NodeInspectorServices services;
    services.output = std::make_shared<QuenlarkNodeOutputFetcher>(quenlark);
    services.diff = std::make_shared<QuenlarkNodeDiffFetcher>(quenlark);
    if (options.uiTesting)
        services.chatStream = m_fixtureLogs;
    else
        services.chatStream = std::make_shared<QuenlarkChatProvider>(quenlark);
    services.chatHistory = emptyHistory;
    services.pasteboard = std::make_shared<ClipboardTranscriptPasteboard>();
    services.settings = options.settings;
    m_inspector = new NodeInspectorViewModel(m_store.get(), services, {}, this);
    m_inspector->setSelectedTabValue(InspectorTab::logs);

    // Starting values for storeChanged(), taken before connecting so its first run compares
    // against the present state.
    m_seenSeq = m_store->seq();
    m_seenCanRewind = m_store->canRewind();
    connect(m_store.get(), &DevToolsStore::changed, this, &LiveRunTreeUITestHarnessModel::storeChanged);
    updateHeader();
}

LiveRunTreeUITestHarnessModel::~LiveRunTreeUITestHarnessModel() {
    // A rewind in flight may keep the shared store alive after the harness, so it is disconnected
    // here rather than left to its own destructor.
    m_store->disconnect();
    m_lastLogStore->stop();
}

// Until the store learns a status, the header shows the run as running.
RunStatus LiveRunTreeUITestHarnessModel::headerStatus() const {
    return m_store->runStatus() == RunStatus::unknown ? RunStatus::running : m_store->runStatus();
}

void LiveRunTreeUITestHarnessModel::updateHeader() {
    LiveRunHeaderInputs inputs = m_header->inputs();
    inputs.applyStore(*m_store);
    // Set after applyStore() so the harness's own status stands whatever the store filled in.
    inputs.status = headerStatus();
    inputs.workflowName = "Live Run Tree";
    inputs.runId = m_runId.toStdString();
    inputs.startedAt = m_startedAt;
    inputs.quenlarkVersion = std::nullopt;
    m_header->setInputs(inputs);
}

void LiveRunTreeUITestHarnessModel::appear() {
    m_startedAt = m_clock->now();
    m_store->connect(m_runId);
    m_lastLogStore->start(m_runId);
    // The tree may not have arrived yet; storeChanged() then tries again at each new seq.
    applyDefaultSelection();
    updateHeader();
}

void LiveRunTreeUITestHarnessModel::disappear() {
    m_store->disconnect();
    m_lastLogStore->stop();
}

void LiveRunTreeUITestHarnessModel::applyDefaultSelection() {
    if (m_store->selectedNodeId() || !m_store->tree() || !m_store->tree()->find(defaultSelectedNodeId))
        return;
    m_store->selectNode(defaultSelectedNodeId);
}

void LiveRunTreeUITestHarnessModel::storeChanged() {
    if (m_store->seq() != m_seenSeq) {
        // Recorded before selecting, so a changed signal raised by selectNode() doesn't come back
        // through here. Tying this to seq also lets a cleared selection stay cleared until the
        // next seq.
        m_seenSeq = m_store->seq();
        applyDefaultSelection();
    }
    if (m_store->canRewind() != m_seenCanRewind) {
        m_seenCanRewind = m_store->canRewind();
        // Losing the ability to rewind gives the warning just when the question is open; otherwise
        // it passes silently.
        if (!m_seenCanRewind && m_showRewindConfirmation) {
            m_showRewindConfirmation = false;
            m_rewindWarning = rewindLostText;
        }
    }
    m_layout->setHasSelection(m_store->selectedNodeId().has_value());
    updateHeader();
    emit changed();
}

void LiveRunTreeUITestHarnessModel::inspectNode(std::int64_t nodeId) {
    m_store->selectNode(nodeId);
    // The narrow layout shows the inspector as a sheet, which has to be opened; in wide mode
    // selecting is enough.
    if (m_layoutMode == LiveRunLayoutMode::narrow)
        m_layout->setInspectorSheetPresented(true);
}

void LiveRunTreeUITestHarnessModel::requestRewindAt(std::int64_t frameNo) {
    m_pendingRewindFrameNo = frameNo;
    m_showRewindConfirmation = true;
    emit changed();
}

void LiveRunTreeUITestHarnessModel::confirmRewind(int frameNo) {
    // The question is closed and announced before the rewind begins, so store changes the rewind
    // causes don't find it still open and raise the lost-rewind warning.
    m_pendingRewindFrameNo.reset();
    m_showRewindConfirmation = false;
    emit changed();
    rewindTo(frameNo);
}

void LiveRunTreeUITestHarnessModel::dismissRewind() {
    m_showRewindConfirmation = false;
    emit changed();
}

void LiveRunTreeUITestHarnessModel::dismissWarning() {
    m_rewindWarning.reset();
    emit changed();
}

QCoro::Task<> LiveRunTreeUITestHarnessModel::rewindTo(std::int64_t frameNo) {
    // The rewind runs to its end even when the harness goes; the store outlives it here.
    const auto store = m_store;
    co_await store->rewind(frameNo, true);
}

} // namespace Quenlark
