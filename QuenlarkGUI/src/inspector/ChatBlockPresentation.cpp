/*
 * Maps a block's role to a fixed style, picks its shown text and decides whether that text is long
 * enough to collapse. The style's line limit is the kind of value the collapse test takes, and the
 * test expects the text as displayed, after entity decoding or privacy replacement.
 */
#include "inspector/ChatBlockPresentation.h"

#include "foundation/UnicodeText.h"

#include <algorithm>

namespace Quenlark {

ChatBlockStyle chatBlockStyle(std::string_view role) {
    using K = ChatBlockStyle::Kind;
    const std::string normalized = normalizedChatRole(role);
    if (normalized == "assistant" || normalized == "agent")
        return {K::assistant, "assistant", "ASSISTANT", "sparkles", 24};
    if (normalized == "user" || normalized == "prompt")
        return {K::prompt, "prompt", "PROMPT", "", 8};
    if (normalized == "tool" || normalized == "tool_call")
        return {K::toolCall, "toolCall", "", "wrench", 6};
    if (normalized == "tool_result")
        return {K::toolResult, "toolResult", "TOOL RESULT", "checkmark.circle", 6};
    if (normalized == "stderr")
        return {K::stderrOutput, "stderr", "STDERR", "exclamationmark.triangle.fill", 3};
    // An unrecognised role still gets a row, without header or symbol.
    return {K::other, "other", "", "", 3};
}

std::string chatBlockDisplayText(const ChatBlock &block, bool privacyMode) {
    return privacyMode ? chatPrivacyPlaceholder(block.role) : decodeHTMLEntities(block.content);
}

bool chatBlockIsCollapsible(std::string_view displayText, int lineLimit) {
    // Text without a line feed is one piece, even when empty. "a\nb\nc\nd" has three feeds, so
    // four pieces, and collapses at a limit of 3.
    const auto pieces = static_cast<std::size_t>(std::count(displayText.begin(), displayText.end(), '\n')) + 1;
    if (pieces > static_cast<std::size_t>(lineLimit))
        return true;
    // Characters never outnumber bytes, so short texts skip the count.
    return displayText.size() > 12000 && graphemeCount(displayText) > 12000;
}

} // namespace Quenlark
