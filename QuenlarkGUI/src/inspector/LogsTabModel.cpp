/*
 * Fills one run node's transcript from a live stream or a single recorded fetch. Both routes
 * cancel what ran before, clear the merged blocks, note the active run and node, then launch a
 * coroutine that holds a guarded pointer to the model and a cancel token. Blocks that pass the
 * node check go through the merger to the visible list, where the noise switch and search terms
 * pick the rows. After a wait, the coroutines check model and token again, so a late result can't
 * reach a newer transcript. The token stays held after its coroutine ends, so repeating the same
 * request does nothing until an unsubscribe or retry.
 */
#include "inspector/LogsTabModel.h"

#include "devtools/ChatBlockFilter.h"
#include "foundation/UnicodeText.h"
#include "inspector/ChatTranscriptText.h"
#include "inspector/TranscriptSearch.h"

#include <QUuid>

#include <algorithm>

namespace Quenlark {

namespace {

QString freshToken() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// True unless both identifiers are present (after trimming) and differ.
bool identifiersMatch(const std::string &expected, const std::optional<std::string> &actual) {
    // A missing or blank id counts as a match, so only a real contradiction drops an event:
    // "run-1\n" matches "run-1", and "run-2" does not.
    if (!actual)
        return true;
    const std::string_view a = trimmedWhitespaceAndNewlines(expected);
    const std::string_view b = trimmedWhitespaceAndNewlines(*actual);
    return a.empty() || b.empty() || a == b;
}

} // namespace

// The character after the prefix must be ':', so for node "build" the block ids "build" and
// "build:0" belong, while "builder" does not. A block without a node id belongs to no node.
bool chatBlockBelongsToNode(const ChatBlock &block, const std::string &nodeId) {
    if (!block.nodeId || block.nodeId->empty())
        return false;
    const std::string &own = *block.nodeId;
    return own == nodeId || (own.size() > nodeId.size() && own.starts_with(nodeId) && own[nodeId.size()] == ':');
}

LogsTabModel::LogsTabModel(std::shared_ptr<ChatStreamProviding> streamProvider,
                           std::shared_ptr<ChatHistoryProviding> historyProvider,
                           std::shared_ptr<TranscriptPasteboarding> pasteboard, bool hideNoise, bool privacyMode,
                           std::shared_ptr<DevToolsClock> clock, QObject *parent)
    : QObject(parent), m_streamProvider(std::move(streamProvider)), m_historyProvider(std::move(historyProvider)),
      m_pasteboard(std::move(pasteboard)), m_clock(std::move(clock)), m_visible(new ChatBlockListModel(this)),
      m_hideNoise(hideNoise), m_privacyMode(privacyMode), m_scrollRequestToken(freshToken()) {
    // Null providers are replaced by empty ones, so the start methods can call them without a
    // check. The pasteboard may stay null and is tested when copying.
    if (!m_streamProvider)
        m_streamProvider = std::make_shared<EmptyChatStreamProvider>();
    if (!m_historyProvider)
        m_historyProvider = std::make_shared<EmptyChatHistoryProvider>();
    m_visible->setPrivacyMode(m_privacyMode);
    connect(m_visible, &ChatBlockListModel::countChanged, this, &LogsTabModel::visibleCountChanged);
    rebuildVisible();
}

LogsTabModel::~LogsTabModel() {
    // A task must not wait on a stream nobody reads any more.
    for (auto *task : {&m_streamTask, &m_snapshotTask})
        if (auto token = std::exchange(*task, nullptr))
            token->cancel();
}

// The filter reads the noise switch and search terms from the members, so a setter must store its
// new value before calling this. Noise is tested first, which spares those blocks the building of
// their search text.
void LogsTabModel::rebuildVisible() {
    m_visible->reset(&m_merger.blocks(), [this](const ChatBlock &block) {
        if (ChatBlockFilter::isNoise(block, m_hideNoise))
            return false;
        return m_searchTerms.empty() || containsAllSearchTerms(m_searchTerms, transcriptSearchText(block));
    });
}

void LogsTabModel::setFollowToBottom(bool on) {
    if (m_followToBottom == on)
        return;
    m_followToBottom = on;
    emit followToBottomChanged();
}

void LogsTabModel::setHideNoise(bool on) {
    if (m_hideNoise == on)
        return;
    m_hideNoise = on;
    rebuildVisible();
    emit hideNoiseChanged();
}

void LogsTabModel::setPrivacyMode(bool on) {
    if (m_privacyMode == on)
        return;
    m_privacyMode = on;
    // Privacy changes how rows read, not which rows pass the filter, so no rebuild is needed.
    m_visible->setPrivacyMode(on);
    emit privacyModeChanged();
}

void LogsTabModel::setTranscriptSearchQuery(const QString &query) {
    std::string text = query.toStdString();
    if (text == m_transcriptSearchQuery)
        return;
    m_transcriptSearchQuery = std::move(text);
    auto terms = transcriptSearchTerms(m_transcriptSearchQuery);
    // An edit that yields the same terms leaves the rows alone, but the query text did change, so
    // the signal below is still emitted.
    if (terms != m_searchTerms) {
        m_searchTerms = std::move(terms);
        rebuildVisible();
    }
    emit transcriptSearchQueryChanged();
}

// A query of blanks only counts as no search.
bool LogsTabModel::hasSearchQuery() const { return !trimmedWhitespaceAndNewlines(m_transcriptSearchQuery).empty(); }

void LogsTabModel::setIsStreaming(bool on) {
    if (m_isStreaming == on)
        return;
    m_isStreaming = on;
    emit isStreamingChanged();
}

void LogsTabModel::setStreamError(std::optional<std::string> error) {
    if (m_streamError == error)
        return;
    m_streamError = std::move(error);
    emit streamErrorChanged();
}

// The token's value has no meaning. It only has to differ from the last one, so that two requests
// in a row both show up as a change of the property.
void LogsTabModel::requestScroll() {
    m_scrollRequestToken = freshToken();
    emit scrollRequestTokenChanged();
}

// Expects the previous source to be cancelled already. Clearing the error here is what removes an
// old failure message when a retry or a new source starts.
void LogsTabModel::resetTranscript(const std::string &runId, const std::string &nodeId) {
    m_activeRunId = runId;
    m_activeNodeId = nodeId;
    setStreamError(std::nullopt);
    m_merger = ChatBlockMerger();
    rebuildVisible();
}

void LogsTabModel::subscribe(const std::string &runId, const std::string &nodeId) {
    if (runId.empty() || nodeId.empty()) {
        unsubscribe("invalid_context");
        return;
    }
    // The token is still held after the stream has ended or failed, so subscribing again to the
    // same node does not reconnect; retry() does. A held snapshot for the same node does not
    // count, and the switch to live goes ahead.
    if (m_activeRunId == runId && m_activeNodeId == nodeId && m_streamTask)
        return;
    startSubscription(runId, nodeId);
}

void LogsTabModel::startSubscription(const std::string &runId, const std::string &nodeId) {
    // Must come before resetTranscript: it logs the old ids and then clears the active ones, which
    // would wipe the new ids if the order were turned round.
    unsubscribe("switch_context");
    resetTranscript(runId, nodeId);
    m_log(LogCategory::ui, LogLevel::debug, "Logs subscribe", {{"run_id", runId}, {"node_id", nodeId}});
    m_subscribedAt = m_clock->now();
    setIsStreaming(true);
    auto stream = std::make_shared<GatewayStream<SSEEvent>>(m_streamProvider->streamChatBlocks(runId));
    auto token = std::make_shared<TaskToken>();
    // Cancelling the token also cancels the stream, so a coroutine waiting in next() is not left
    // there. The weak pointer keeps a token that outlives its coroutine from holding the stream
    // alive.
    token->setOnCancel([weak = std::weak_ptr(stream)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    // Stored before the coroutine is launched, because a QCoro task runs at once up to its first
    // suspension.
    m_streamTask = token;
    streamTask(QPointer(this), std::move(stream), std::move(token), runId, nodeId);
}

// Static with by-value parameters, because the coroutine can outlive both the model and the
// caller's strings. `self` must be tested again after each co_await before it is used.
QCoro::Task<> LogsTabModel::streamTask(QPointer<LogsTabModel> self, std::shared_ptr<GatewayStream<SSEEvent>> stream,
                                       TaskTokenPtr token, std::string runId, std::string nodeId) {
    for (;;) {
        if (!self || token->isCancelled())
            co_return;
        auto element = co_await stream->next();
        // The token, not the ids, tells apart two subscriptions to the same node: after a retry
        // the ids are equal, but the old token is cancelled.
        if (!self || token->isCancelled())
            co_return;
        // An empty element is the normal end of the stream. The blocks stay and no error is set.
        if (!element) {
            if (self->m_activeRunId == runId && self->m_activeNodeId == nodeId)
                self->setIsStreaming(false);
            co_return;
        }
        // An error ends the loop without a reconnect. The blocks received so far stay visible
        // beside the message.
        if (!*element) {
            self->setIsStreaming(false);
            self->setStreamError("Stream error. Try reconnecting.");
            self->m_log(LogCategory::network, LogLevel::warning, "Logs stream error",
                        {{"run_id", runId}, {"node_id", nodeId}, {"error", element->error().description()}});
            co_return;
        }
        self->handleStreamEvent(**element, runId, nodeId);
    }
}

void LogsTabModel::handleStreamEvent(const SSEEvent &event, const std::string &runId, const std::string &nodeId) {
    if (event.runId && !identifiersMatch(runId, event.runId)) {
        m_log(LogCategory::network, LogLevel::warning, "Logs stream event dropped due to run mismatch",
              {{"expected_run_id", runId}, {"event_run_id", *event.runId}});
        return;
    }
    auto block = decodeChatBlockFromJSONText(event.data);
    if (!block) {
        m_log(LogCategory::network, LogLevel::warning, "Logs stream event dropped due to malformed payload",
              {{"run_id", runId}, {"node_id", nodeId}});
        return;
    }
    if (block->runId && !identifiersMatch(runId, block->runId)) {
        m_log(LogCategory::network, LogLevel::warning, "Logs block dropped due to run mismatch",
              {{"expected_run_id", runId}, {"block_run_id", *block->runId}});
        return;
    }
    // The stream is requested for the run alone, so blocks of its other nodes are expected here
    // and are dropped without a log entry.
    if (!chatBlockBelongsToNode(*block, nodeId))
        return;
    const ChatBlockMergeResult result = m_merger.ingest(std::move(*block));
    // The list is told the one position that changed, which avoids filtering the whole transcript
    // again for each event.
    m_visible->blockPlaced(result.position);
    m_log(LogCategory::ui, LogLevel::debug, "Logs merge",
          {{"run_id", runId},
           {"node_id", nodeId},
           {"appended", std::to_string(result.appended)},
           {"replaced", std::to_string(result.replaced)},
           {"merged", std::to_string(result.merged)},
           {"total", std::to_string(m_merger.blocks().size())}});
    if (m_followToBottom)
        requestScroll();
}

void LogsTabModel::loadRecordedTranscript(const std::string &runId, const std::string &nodeId) {
    if (runId.empty() || nodeId.empty()) {
        unsubscribe("invalid_context");
        return;
    }
    if (m_activeRunId == runId && m_activeNodeId == nodeId && m_snapshotTask)
        return;
    startRecordedLoad(runId, nodeId);
}

void LogsTabModel::startRecordedLoad(const std::string &runId, const std::string &nodeId) {
    unsubscribe("switch_context");
    resetTranscript(runId, nodeId);
    m_log(LogCategory::ui, LogLevel::debug, "Logs snapshot fetch", {{"run_id", runId}, {"node_id", nodeId}});
    m_subscribedAt = m_clock->now();
    setIsStreaming(false);
    auto token = std::make_shared<TaskToken>();
    m_snapshotTask = token;
    snapshotTask(QPointer(this), m_historyProvider, std::move(token), runId, nodeId);
}

// The provider is held by value so that it survives the wait even if the model is destroyed. This
// token has no cancel hook: a superseded fetch runs to its end and its result is then discarded.
QCoro::Task<> LogsTabModel::snapshotTask(QPointer<LogsTabModel> self, std::shared_ptr<ChatHistoryProviding> provider,
                                         TaskTokenPtr token, std::string runId, std::string nodeId) {
    if (!self)
        co_return;
    auto result = co_await provider->getChatOutput(runId);
    if (!self || token->isCancelled() || self->m_activeRunId != runId || self->m_activeNodeId != nodeId)
        co_return;
    if (!result) {
        self->setStreamError("Couldn't load recorded transcript.");
        self->m_log(LogCategory::network, LogLevel::warning, "Logs snapshot fetch failed",
                    {{"run_id", runId}, {"node_id", nodeId}, {"error", result.error().description()}});
        co_return;
    }
    // The whole result is merged first and the list rebuilt once afterwards, unlike the
    // block-by-block updates of the live stream.
    for (auto &block : *result)
        if (chatBlockBelongsToNode(block, nodeId))
            self->m_merger.ingest(std::move(block));
    self->rebuildVisible();
    if (self->m_followToBottom)
        self->requestScroll();
}

// Stops either source but leaves the blocks and any error in place, so a hidden tab keeps its
// content until the next start clears it. With no active node nothing is logged, and calling it
// twice is harmless.
void LogsTabModel::unsubscribe(const std::string &reason) {
    if (m_activeRunId && m_activeNodeId) {
        const auto now = m_clock->now();
        const auto since = m_subscribedAt.value_or(now);
        // Clamped at zero in case the clock has gone backwards.
        const auto ms =
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
        m_log(LogCategory::ui, LogLevel::debug, "Logs unsubscribe",
              {{"run_id", *m_activeRunId},
               {"node_id", *m_activeNodeId},
               {"duration_ms", std::to_string(ms)},
               {"reason", reason}});
    }
    // The member is emptied before cancel() runs, so code reached from the cancel hook already
    // sees no held task.
    for (auto *task : {&m_streamTask, &m_snapshotTask})
        if (auto token = std::exchange(*task, nullptr))
            token->cancel();
    setIsStreaming(false);
    m_subscribedAt.reset();
    m_activeRunId.reset();
    m_activeNodeId.reset();
}

void LogsTabModel::retry() {
    if (!m_activeRunId || !m_activeNodeId)
        return;
    // Copies are needed: the start methods take references, and their unsubscribe call resets the
    // optionals these ids live in.
    const std::string runId = *m_activeRunId;
    const std::string nodeId = *m_activeNodeId;
    // Each start clears both tokens, so at most one is held and it shows which source to repeat.
    if (m_streamTask && !m_snapshotTask)
        startSubscription(runId, nodeId);
    else
        startRecordedLoad(runId, nodeId);
}

std::string LogsTabModel::copyTranscript(const ChatTimestampText &timestampText) {
    // Takes the filtered rows, so blocks hidden as noise or by the search are not copied. The text
    // is returned even without a pasteboard.
    std::string text = chatTranscriptText(visibleBlocks(), timestampText, m_privacyMode);
    if (m_pasteboard)
        m_pasteboard->copyTranscript(text);
    return text;
}

QString LogsTabModel::copyTranscript() { return QString::fromStdString(copyTranscript(logsTimestampText)); }

} // namespace Quenlark
