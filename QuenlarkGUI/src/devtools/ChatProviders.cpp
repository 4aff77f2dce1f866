/*
 * Supplies a run's chat as a live stream or as stored blocks, and reads single blocks from event
 * text. For a live run, streamChatBlocks hands the reader one end of a new stream while pump moves
 * events from the gateway into the other end; cancelling travels back the opposite way.
 */
#include "devtools/ChatProviders.h"

#include "foundation/GatewayJson.h"
#include "foundation/UnicodeText.h"
#include "gateway/QuenlarkClient.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {

// Forwards the gateway's chat events; ends when the upstream ends.
QCoro::Task<void> pump(std::shared_ptr<GatewayStream<SSEEvent>> upstream, StreamSink<SSEEvent> sink) {
    for (;;) {
        auto element = co_await upstream->next();
        // The reader may have stopped during the wait; the element that just arrived is then
        // dropped.
        if (sink.isCancelled())
            co_return;
        // An upstream error ends the stream just as its normal end does; the reader is not given
        // the error.
        if (!element || !*element) {
            sink.finish();
            co_return;
        }
        sink.yield(std::move(**element));
    }
}

} // namespace

GatewayStream<SSEEvent> EmptyChatStreamProvider::streamChatBlocks(std::string) {
    StreamSink<SSEEvent> sink;
    sink.finish();
    return sink.stream();
}

QuenlarkChatProvider::QuenlarkChatProvider(QuenlarkClient *quenlark) : m_quenlark(quenlark) {}

GatewayStream<SSEEvent> QuenlarkChatProvider::streamChatBlocks(std::string runId) {
    StreamSink<SSEEvent> sink;
    // Taken now because the sink is moved into pump below.
    auto stream = sink.stream();
    if (!m_quenlark) {
        sink.finish();
        return stream;
    }
    auto upstream = std::make_shared<GatewayStream<SSEEvent>>(m_quenlark->streamChat(std::move(runId)));
    // Held weakly so that the handler does not keep the upstream alive; pump owns it until it
    // ends.
    sink.setOnCancel([weak = std::weak_ptr(upstream)] {
        if (auto strong = weak.lock())
            strong->cancel();
    });
    pump(std::move(upstream), std::move(sink));
    return stream;
}

QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> QuenlarkChatProvider::getChatOutput(std::string runId) {
    if (!m_quenlark)
        co_return std::unexpected(CallError(QuenlarkError::notAvailable("The engine gateway is gone")));
    co_return co_await m_quenlark->getChatOutput(std::move(runId));
}

std::optional<ChatBlock> decodeChatBlockFromJSONText(std::string_view text) {
    text = trimmedWhitespaceAndNewlines(text);
    if (text.empty())
        return std::nullopt;
    const auto parsed = parseJson(text);
    if (!parsed)
        return std::nullopt;
    const nlohmann::json &json = *parsed;
    if (auto block = ChatBlock::decode(json))
        return std::move(*block);
    if (!json.is_object())
        return std::nullopt;
    // Both members are read before one is chosen, so a "data" that is no block gives none even
    // beside a good "block". With "block" null and a good "data", the result is "data".
    std::optional<ChatBlock> members[2];
    const char *keys[2] = {"block", "data"};
    for (int i = 0; i < 2; ++i) {
        const auto it = json.find(keys[i]);
        if (it == json.end() || it->is_null())
            continue;
        auto block = ChatBlock::decode(*it);
        if (!block)
            return std::nullopt;
        members[i] = std::move(*block);
    }
    return members[0] ? std::move(members[0]) : std::move(members[1]);
}

} // namespace Quenlark
