#pragma once
// Where transcripts come from: a run's live chat events and its stored
// blocks, with the engine gateway behind both (QuenlarkChatProvider), and the
// two block helpers the last-log store needs: reading a block from event text
// (bare, or wrapped under "block" or "data") and the noise test of the
// system, stderr and status channels. Main thread.

#include "gateway/CallError.h"
#include "gateway/GatewayStream.h"
#include "gateway/QuenlarkEvent.h"
#include "models/ChatBlock.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

class QuenlarkClient;

class ChatStreamProviding {
public:
    virtual ~ChatStreamProviding() = default;
    virtual GatewayStream<SSEEvent> streamChatBlocks(std::string runId) = 0;
};

class ChatHistoryProviding {
public:
    virtual ~ChatHistoryProviding() = default;
    virtual QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> getChatOutput(std::string runId) = 0;
};

// No stored blocks, ever.
class EmptyChatHistoryProvider final : public ChatHistoryProviding {
public:
    QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> getChatOutput(std::string) override {
        co_return std::vector<ChatBlock>();
    }
};

// The gateway's "streamChat" stream and "getChatOutput" call.
class QuenlarkChatProvider final : public ChatStreamProviding, public ChatHistoryProviding {
public:
    explicit QuenlarkChatProvider(QuenlarkClient *quenlark);
    GatewayStream<SSEEvent> streamChatBlocks(std::string runId) override;
    QCoro::Task<std::expected<std::vector<ChatBlock>, CallError>> getChatOutput(std::string runId) override;

private:
    QPointer<QuenlarkClient> m_quenlark;
};

// A block from event text: the text trimmed, then a bare block, else one
// wrapped under "block" or "data"; none otherwise.
std::optional<ChatBlock> decodeChatBlockFromJSONText(std::string_view text);

// With hiding on: a system, stderr or status block whose content is blank or
// whose every non-blank line is tool diagnostics noise.
bool isChatNoise(const ChatBlock &block, bool hideNoise);

} // namespace Quenlark
