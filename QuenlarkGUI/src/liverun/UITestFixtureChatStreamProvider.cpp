/*
 * Plays a fixed chat transcript into an event stream. The blocks are built up front from one clock
 * reading, then encoded to JSON and yielded in turn, with a clock sleep before each one after the
 * first. The reader's cancel reaches the coroutine in two ways: through the sink, checked at the
 * top of each round, and through a token that the sleep is given.
 */
#include "liverun/UITestFixtureChatStreamProvider.h"

#include "foundation/LenientJSON.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

UITestFixtureChatStreamProvider::UITestFixtureChatStreamProvider(std::shared_ptr<DevToolsClock> clock)
    : m_clock(clock ? std::move(clock) : DevToolsClock::system()) {}

std::vector<ChatBlock> UITestFixtureChatStreamProvider::fixtureBlocks(const std::string &runId, std::int64_t nowMs) {
    struct Row {
        const char *id;
        const char *role;
        const char *content;
        std::int64_t offsetMs;
    };
    static constexpr Row rows[] = {
        {"fixture-assistant-1", "assistant", "Assistant fixture message.", 0},
        {"fixture-stderr-1", "stderr", "warning: foo", 500},
        {"fixture-tool-result-1", "tool_result", "Ran review script successfully", 1000},
    };
    std::vector<ChatBlock> blocks;
    for (const Row &row : rows) {
        ChatBlock block;
        block.id = row.id;
        block.runId = runId;
        block.nodeId = nodeId;
        block.attempt = 0;
        block.role = row.role;
        block.content = row.content;
        // The stamps follow the table, not the delivery pace: the third block says 1000 ms after
        // the start although two 150 ms steps bring it out after about 300 ms.
        block.timestampMs = nowMs + row.offsetMs;
        block.refreshFallbackId();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

GatewayStream<SSEEvent> UITestFixtureChatStreamProvider::streamChatBlocks(std::string runId) {
    StreamSink<SSEEvent> sink;
    auto stream = sink.stream();
    // The coroutine is static and owns copies of the run id, sink and clock pointer, so it does
    // not need this provider to stay alive while it sleeps.
    runStream(std::move(runId), sink, m_clock);
    return stream;
}

QCoro::Task<> UITestFixtureChatStreamProvider::runStream(std::string runId, StreamSink<SSEEvent> sink,
                                                         std::shared_ptr<DevToolsClock> clock) {
    auto token = std::make_shared<TaskToken>();
    sink.setOnCancel([token] { token->cancel(); });
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch()).count();
    const auto blocks = fixtureBlocks(runId, nowMs);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (sink.isCancelled()) {
            sink.finish();
            co_return;
        }
        // A wait cut short by the reader stopping still delivers the block.
        if (i > 0)
            co_await clock->sleep(blockStep, token);
        std::string data;
        try {
            data = blocks[i].encode().dump();
        } catch (const nlohmann::json::exception &) {
            // dump() throws on text that is not valid UTF-8; that block is dropped and the later
            // ones still go out.
            continue;
        }
        SSEEvent event;
        event.event = "message";
        event.runId = looseStringValue(nlohmann::json(runId));
        if (!event.runId)
            event.runId = extractRunIdFromJSONText(data);
        event.data = std::move(data);
        sink.yield(std::move(event));
    }
}

} // namespace Quenlark
