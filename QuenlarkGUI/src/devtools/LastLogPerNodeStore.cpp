/*
 * Follows one run's chat and keeps the latest one-line text for each node. startRun() drops
 * whatever was followed before, then launches two coroutines, one reading the stored blocks and
 * one reading the live stream. Both feed accept(), which filters a block, flattens its text and
 * signals when the node's text changes. Each coroutine has its own cancel token and checks it, and
 * the store itself, after every wait, since either may be gone by then. stop() cancels both and
 * empties the map.
 */
#include "devtools/LastLogPerNodeStore.h"

#include "foundation/CategoryLogger.h"
#include "foundation/LenientJSON.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Both sides trimmed and non-empty and different: another run.
bool otherRun(const std::optional<std::string> &candidate, const std::string &runId) {
    // A missing run id counts as the same run, so untagged events and blocks are kept.
    if (!candidate)
        return false;
    const auto a = looseStringValue(nlohmann::json(*candidate));
    const auto b = looseStringValue(nlohmann::json(runId));
    return a && b && *a != *b;
}

} // namespace

LastLogPerNodeStore::LastLogPerNodeStore(std::shared_ptr<ChatStreamProviding> streamProvider,
                                         std::shared_ptr<ChatHistoryProviding> historyProvider, QObject *parent)
    : QObject(parent), m_streamProvider(std::move(streamProvider)),
      m_historyProvider(historyProvider ? std::move(historyProvider) : std::make_shared<EmptyChatHistoryProvider>()) {}

LastLogPerNodeStore::~LastLogPerNodeStore() {
    if (m_streamTask)
        m_streamTask->cancel();
    if (m_historyTask)
        m_historyTask->cancel();
}

void LastLogPerNodeStore::log(LogLevel level, std::string_view message, const LogMetadata &metadata) const {
    if (m_logSink)
        m_logSink(LogCategory::network, level, message, metadata);
    else
        CategoryLogger::network().log(level, message, metadata);
}

std::string LastLogPerNodeStore::collapsed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const char c : text) {
        if (isSpace(static_cast<unsigned char>(c))) {
            // The space is only remembered here and written before the next visible character.
            // Leading white space is dropped because the output is still empty, and trailing white
            // space because nothing follows it: "  a \n b " gives "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

void LastLogPerNodeStore::accept(const ChatBlock &block, const std::string &runId) {
    if (otherRun(block.runId, runId) || ChatBlockFilter::isNoise(block, true))
        return;
    if (!block.nodeId || block.nodeId->empty())
        return;
    std::string text = collapsed(block.content);
    if (text.empty())
        return;
    auto &slot = m_lastContent[*block.nodeId];
    // The same text again sends no signal, so views aren't refreshed for nothing.
    if (slot == text)
        return;
    slot = std::move(text);
    emit lastContentChanged();
}

void LastLogPerNodeStore::startRun(const std::string &runId) {
    if (runId.empty())
        return;
    // The token is cleared by stop(), not by the stream ending, so the same run can be started
    // afresh only after stop().
    if (m_activeRunId == runId && m_streamTask)
        return;
    // Must come before the new id is set, because stop() resets the active run id and clears the
    // old run's lines.
    stop();
    m_activeRunId = runId;
    QPointer<LastLogPerNodeStore> self(this);

    auto history = std::make_shared<TaskToken>();
    m_historyTask = history;
    // State goes in as parameters, not captures: parameters are copied into the coroutine frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](QPointer<LastLogPerNodeStore> self, std::shared_ptr<ChatHistoryProviding> provider, std::string runId,
       TaskTokenPtr token) -> QCoro::Task<void> {
        auto blocks = co_await provider->getChatOutput(runId);
        if (!self || token->isCancelled())
            co_return;
        if (!blocks) {
            self->log(LogLevel::debug, "LastLog history prime failed",
                      {{"run_id", runId}, {"error", blocks.error().description()}});
            co_return;
        }
        if (self->m_activeRunId != runId)
            co_return;
        for (const auto &block : *blocks)
            self->accept(block, runId);
    }(self, m_historyProvider, runId, history);

    auto streamToken = std::make_shared<TaskToken>();
    m_streamTask = streamToken;
    auto stream = std::make_shared<GatewayStream<SSEEvent>>(m_streamProvider->streamChatBlocks(runId));
    // The hook holds the stream weakly, so the token doesn't keep alive a stream whose reader has
    // finished.
    streamToken->setOnCancel([weak = std::weak_ptr(stream)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    [](QPointer<LastLogPerNodeStore> self, std::shared_ptr<GatewayStream<SSEEvent>> stream, std::string runId,
       TaskTokenPtr token) -> QCoro::Task<void> {
        for (;;) {
            auto element = co_await stream->next();
            if (token->isCancelled() || !self)
                co_return;
            // No element means the stream ended normally; an element holding an error is logged
            // below and also ends the loop.
            if (!element)
                co_return;
            if (!*element) {
                self->log(LogLevel::warning, "LastLog stream error",
                          {{"run_id", runId}, {"error", element->error().description()}});
                co_return;
            }
            const SSEEvent &event = **element;
            if (otherRun(event.runId, runId))
                continue;
            if (auto block = decodeChatBlockFromJSONText(event.data))
                self->accept(*block, runId);
        }
    }(self, std::move(stream), runId, streamToken);
}

void LastLogPerNodeStore::stop() {
    // The member is emptied before cancel() runs, so code reached from the cancel hook already
    // sees the store as not following.
    if (auto task = std::exchange(m_streamTask, nullptr))
        task->cancel();
    if (auto task = std::exchange(m_historyTask, nullptr))
        task->cancel();
    m_activeRunId.reset();
    if (!m_lastContent.empty()) {
        m_lastContent.clear();
        emit lastContentChanged();
    }
}

std::optional<std::string> LastLogPerNodeStore::lastLog(const std::string &nodeId) const {
    if (const auto it = m_lastContent.find(nodeId); it != m_lastContent.end())
        return it->second;
    const std::string prefix = nodeId + ":";
    std::optional<std::string> best;
    // Keys with the prefix are adjacent in the sorted map, so the walk starts at the first and
    // stops after the last. The order is textual, not numeric: of "a:10" and "a:9", "a:9" wins.
    for (auto it = m_lastContent.lower_bound(prefix); it != m_lastContent.end() && it->first.starts_with(prefix); ++it)
        best = it->second; // keys ascend: the last one is the greatest
    return best;
}

} // namespace Quenlark
