#pragma once
// Where transcripts come from: a run's live chat events and its stored
// blocks, with the engine gateway behind both (QuenlarkChatProvider), and the
// block reader the last-log store and the transcript share: a block from
// event text (bare, or wrapped under "block" or "data"). Main thread.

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

// A stream that ends at once, without a value or an error.
class EmptyChatStreamProvider final : public ChatStreamProviding {
public:
    GatewayStream<SSEEvent> streamChatBlocks(std::string runId) override;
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

// A block from event text: the text trimmed, then a bare block, else the
// envelope {"block", "data"} (each absent, null or a block; a member that is
// there but no block spoils the envelope) giving its "block", else its
// "data"; none otherwise. JSON deeper than 256 levels gives none.
std::optional<ChatBlock> decodeChatBlockFromJSONText(std::string_view text);

} // namespace Quenlark
