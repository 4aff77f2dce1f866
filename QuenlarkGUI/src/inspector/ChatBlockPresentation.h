#pragma once
// How the transcript draws one block: the style its role selects (card,
// prompt, tool call, tool result, stderr, or a plain dim row), the text it
// shows (privacy text, or content with entities decoded), its segments and
// whether it can be collapsed. Pure; any thread.

#include "foundation/ChatBlockText.h"
#include "models/ChatBlock.h"

#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

struct ChatBlockStyle {
    enum class Kind { assistant, prompt, toolCall, toolResult, stderrOutput, other };
    Kind kind = Kind::other;
    std::string_view name;        // "assistant", "prompt", "toolCall", "toolResult", "stderr", "other"
    std::string_view headerLabel; // "ASSISTANT", …; empty without a header
    std::string_view headerSymbol;
    int collapsedLineLimit = 3;
};

// By the role trimmed and lower-cased.
ChatBlockStyle chatBlockStyle(std::string_view role);

// The privacy text of the role, or the content with entities decoded.
std::string chatBlockDisplayText(const ChatBlock &block, bool privacyMode);

// More lines (pieces between line feeds) than the limit, or more than 12,000
// characters.
bool chatBlockIsCollapsible(std::string_view displayText, int lineLimit);

} // namespace Quenlark
