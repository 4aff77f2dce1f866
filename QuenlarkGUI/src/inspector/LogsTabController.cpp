/*
 * Keeps the log transcript in step with the store's selected node while the tab is on screen, and
 * the view at its end while following is on. Appearing and store changes lead to
 * syncSubscription(), which loads a recording, subscribes to the live stream or unsubscribes.
 * Offsets reported by the view switch following on and off, and the model's scroll requests go out
 * again as a signal.
 */
#include "inspector/LogsTabController.h"

#include "foundation/AppSettings.h"

namespace Quenlark {

LogsTabController::LogsTabController(DevToolsStore *store, std::shared_ptr<ChatStreamProviding> streamProvider,
                                     std::shared_ptr<ChatHistoryProviding> historyProvider,
                                     std::shared_ptr<TranscriptPasteboarding> pasteboard, AppSettings *settings,
                                     std::shared_ptr<DevToolsClock> clock, QObject *parent)
    : QObject(parent), m_store(store), m_settings(settings), m_clock(std::move(clock)),
      m_model(new LogsTabModel(std::move(streamProvider), std::move(historyProvider), std::move(pasteboard), true,
                               false, m_clock, this)) {
    if (m_store)
        connect(m_store, &DevToolsStore::changed, this, &LogsTabController::storeChanged);
    // Only switching on requests a scroll; switching off leaves the view where the reader moved
    // it.
    connect(m_model, &LogsTabModel::followToBottomChanged, this, [this] {
        if (m_model->followToBottom())
            m_model->requestScroll();
    });
    connect(m_model, &LogsTabModel::scrollRequestTokenChanged, this, &LogsTabController::scrollToBottom);
}

bool LogsTabController::autoResumeAtBottom() const {
    return !m_settings || m_settings->boolValue(SettingsKey::liveRunLogsAutoResumeAtBottom, true);
}

void LogsTabController::appeared() {
    m_onScreen = true;
    // Runs without comparing the seen values: disappeared() unsubscribed but left them set, so the
    // same node must be subscribed again on return.
    syncSubscription();
}

void LogsTabController::disappeared() {
    m_onScreen = false;
    m_model->unsubscribe("tab_hidden");
}

void LogsTabController::storeChanged() {
    if (!m_onScreen || !m_store)
        return;
    // Keeps unrelated store changes from restarting the transcript. The status is compared too, so
    // a run that ends moves from the live stream to its recording.
    if (m_store->runId() == m_seenRunId && m_store->selectedNodeId() == m_seenNodeId &&
        m_store->runStatus() == m_seenStatus)
        return;
    syncSubscription();
}

void LogsTabController::syncSubscription() {
    if (!m_store) {
        m_model->unsubscribe("missing_context");
        return;
    }
    m_seenRunId = m_store->runId();
    m_seenNodeId = m_store->selectedNodeId();
    m_seenStatus = m_store->runStatus();
    const DevToolsNode *node = m_store->selectedNode();
    if (!m_seenRunId || m_seenRunId->empty() || !node || !node->task || node->task->nodeId.empty()) {
        m_model->unsubscribe("missing_context");
        return;
    }
    switch (m_seenStatus) {
    case RunStatus::finished:
    case RunStatus::failed:
    case RunStatus::cancelled: m_model->loadRecordedTranscript(*m_seenRunId, node->task->nodeId); break;
    default: m_model->subscribe(*m_seenRunId, node->task->nodeId); break;
    }
}

void LogsTabController::handleBottomOffset(double bottomY, double viewportHeight) {
    // Offsets reported while a requested scroll is still under way may lie short of the end and
    // would switch following off, so they are ignored until the deadline.
    if (m_clock->now() < m_suppressBottomTrackingUntil)
        return;
    if (bottomY <= viewportHeight + bottomTolerance) {
        // With the setting off, reaching the end does not resume following, though scrolling away
        // still stops it.
        if (autoResumeAtBottom() && !m_model->followToBottom())
            m_model->setFollowToBottom(true);
    } else if (m_model->followToBottom()) {
        m_model->setFollowToBottom(false);
    }
}

void LogsTabController::scrollToBottom() {
    // The deadline is set before the signal because the view may report offsets while handling it.
    m_suppressBottomTrackingUntil = m_clock->now() + scrollSettleTime;
    emit scrollToBottomRequested();
}

} // namespace Quenlark
