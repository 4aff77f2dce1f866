#include "devtools/ChatProviders.h"

#include "foundation/JSONValue.h"
#include "gateway/QuenlarkClient.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace Quenlark {

namespace {

std::string_view trimmedView(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::regex &defaultNoiseRegex() {
    static const std::regex expression(
        R"(^(?:warning:.*|ERROR\s+codex_core::.*|ERROR\s+codex_.*|state db missing rollout path.*|\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z\s+(?:ERROR|WARN)\s+.+)$)",
        std::regex::ECMAScript | std::regex::icase);
    return expression;
}

// Forwards the gateway's chat events; ends when the upstream ends.
QCoro::Task<void> pump(std::shared_ptr<GatewayStream<SSEEvent>> upstream, StreamSink<SSEEvent> sink) {
    for (;;) {
        auto element = co_await upstream->next();
        if (sink.isCancelled())
            co_return;
        if (!element || !*element) {
            sink.finish();
            co_return;
        }
        sink.yield(std::move(**element));
    }
}

} // namespace

QuenlarkChatProvider::QuenlarkChatProvider(QuenlarkClient *quenlark) : m_quenlark(quenlark) {}

GatewayStream<SSEEvent> QuenlarkChatProvider::streamChatBlocks(std::string runId) {
    StreamSink<SSEEvent> sink;
    auto stream = sink.stream();
    if (!m_quenlark) {
        sink.finish();
        return stream;
    }
    auto upstream = std::make_shared<GatewayStream<SSEEvent>>(m_quenlark->streamChat(std::move(runId)));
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
    text = trimmedView(text);
    if (text.empty())
        return std::nullopt;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    if (auto block = ChatBlock::decode(json))
        return std::move(*block);
    if (!json.is_object())
        return std::nullopt;
    for (const char *key : {"block", "data"}) {
        if (const auto it = json.find(key); it != json.end() && it->is_object()) {
            if (auto block = ChatBlock::decode(*it))
                return std::move(*block);
        }
    }
    return std::nullopt;
}

bool isChatNoise(const ChatBlock &block, bool hideNoise) {
    if (!hideNoise)
        return false;
    const std::string role = lowered(trimmedView(block.role));
    if (role != "system" && role != "stderr" && role != "status")
        return false;
    const std::string_view content = trimmedView(block.content);
    if (content.empty())
        return true;
    std::size_t start = 0;
    while (start <= content.size()) {
        auto end = content.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = content.size();
        const std::string_view line = trimmedView(content.substr(start, end - start));
        if (!line.empty() && !std::regex_search(line.begin(), line.end(), defaultNoiseRegex()))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace Quenlark
