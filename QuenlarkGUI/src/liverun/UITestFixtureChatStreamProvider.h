#pragma once
// UITestFixtureChatStreamProvider: the transcript of the live-run UI-test
// harness: three fixed blocks of the task node "task:review:0" (assistant,
// stderr, tool result), 150 ms apart, each with the fallback identity the
// transcript-block constructor gives it. After the third block the stream
// stays open and silent until its reader stops. Keeps no state between
// streams. Main thread only.

#include "devtools/ChatProviders.h"
#include "devtools/DevToolsClock.h"

#include <memory>

namespace Quenlark {

class UITestFixtureChatStreamProvider final : public ChatStreamProviding {
public:
    static constexpr std::chrono::milliseconds blockStep{150};
    static constexpr char nodeId[] = "task:review:0";

    // No clock: the system clock (its time stamps the blocks, its sleeps pace them).
    explicit UITestFixtureChatStreamProvider(std::shared_ptr<DevToolsClock> clock = nullptr);

    GatewayStream<SSEEvent> streamChatBlocks(std::string runId) override;

    // The three blocks of a stream for `runId` started at `nowMs`.
    static std::vector<ChatBlock> fixtureBlocks(const std::string &runId, std::int64_t nowMs);

private:
    static QCoro::Task<> runStream(std::string runId, StreamSink<SSEEvent> sink, std::shared_ptr<DevToolsClock> clock);
    std::shared_ptr<DevToolsClock> m_clock;
};

} // namespace Quenlark
